#include "support/http_date.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace fm {
namespace {

// Runs a test body with the local time zone set to `zone`, and restores the old one after.
class ScopedZone {
 public:
  explicit ScopedZone(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedZone() {
    if (had_) {
      ::setenv("TZ", old_.c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

// Minutes to add to local time for Greenwich time, from the C library, as the test expects them.
int BiasNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return static_cast<int>(-tm.tm_gmtoff / 60);
}

TEST(HttpDateTest, FormatsGreenwichTimeWithTheCurrentBias) {
  const VbDate local = MakeDate({2026, 12, 16, 10, 5, 3});
  {
    ScopedZone zone("UTC");
    EXPECT_EQ(FormatHttpDate(local), "Wed, 16 Dec 2026 10:05:03 GMT");
    EXPECT_EQ(FormatHttpDate(MakeDate({2026, 3, 1})), "Sun, 01 Mar 2026 00:00:00 GMT");
  }
  {
    ScopedZone zone("Asia/Kolkata");  // five and a half hours ahead, no daylight time
    EXPECT_EQ(FormatHttpDate(local), "Wed, 16 Dec 2026 04:35:03 GMT");
    EXPECT_EQ(FormatHttpDate(MakeDate({2027, 1, 1, 2, 0, 0})), "Thu, 31 Dec 2026 20:30:00 GMT");
  }
  {
    ScopedZone zone("America/New_York");
    const int bias = BiasNow();
    ASSERT_TRUE(bias == 300 || bias == 240);
    // The offset in force now is used, whatever the date's own season.
    const std::string summer = FormatHttpDate(MakeDate({2026, 7, 4, 22, 0, 0}));
    EXPECT_EQ(summer,
              bias == 300 ? "Sun, 05 Jul 2026 03:00:00 GMT" : "Sun, 05 Jul 2026 02:00:00 GMT");
    EXPECT_EQ(summer.size(), 29u);
  }
}

TEST(HttpDateTest, ReadsHttpDatesBackToLocalTime) {
  ScopedZone zone("America/New_York");
  const VbDate dates[] = {MakeDate({2026, 12, 16, 10, 5, 3}), MakeDate({2026, 12, 31, 22, 0, 0}),
                          MakeDate({2024, 2, 29, 0, 0, 0}), MakeDate({1999, 1, 1, 23, 59, 59})};
  for (VbDate d : dates) {
    const std::string text = FormatHttpDate(d);
    EXPECT_EQ(text.size(), 29u) << text;
    EXPECT_EQ(ParseHttpDate(text), d) << text;
  }

  ScopedZone utc("UTC");
  struct Case {
    const char* text;
    DateParts parts;
  } cases[] = {
      {"Wed, 16 Dec 2026 10:05:03 GMT", {2026, 12, 16, 10, 5, 3}},
      {"Xxx, 16 Dec 2026 10:05:03 ZZZ", {2026, 12, 16, 10, 5, 3}},  // day name and zone unread
      {"Wed, 16 dec 2026 10:05:03 GMT", {2026, 1, 16, 10, 5, 3}},   // unknown month: January
      {"Wed, 31 Feb 2026 00:00:00 GMT", {2026, 3, 3, 0, 0, 0}},     // days run on
      {"Wed, 16 Dec 2026 10:05 GMT", {2026, 12, 16, 10, 5, 0}},
      {"Wed, 16 Dec 2026 10:05:03", {1899, 12, 30, 0, 0, 0}},       // five pieces
      {"Wed,  16 Dec 2026 10:05:03 GMT", {1899, 12, 30, 0, 0, 0}},  // two blanks: seven
      {"", {1899, 12, 30, 0, 0, 0}},
      {"Wed, 16 Dec 2026 25:00:00 GMT", {1899, 12, 30, 0, 0, 0}},  // no such time
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseHttpDate(c.text), MakeDate(c.parts)) << c.text;
  }
  {
    ScopedZone india("Asia/Kolkata");
    // The zero date shifted by the bias.
    EXPECT_EQ(ParseHttpDate("nonsense"), MakeDate({1899, 12, 30, 5, 30, 0}));
  }
}

}  // namespace
}  // namespace fm
