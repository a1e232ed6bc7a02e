#include "support/http_date.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include "base/numeric.h"
#include "base/text.h"

namespace fm {
namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Day 0 of the date serials, 30 December 1899, was a Saturday.
constexpr const char* kDays[] = {"Sat", "Sun", "Mon", "Tue", "Wed", "Thu", "Fri"};

// Minutes to add to local time to get Greenwich time, as the zone stands now (daylight time
// included when it is in force).
int64_t CurrentBiasMinutes() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0;
  return -static_cast<int64_t>(local.tm_gmtoff) / 60;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Dates as a count of seconds, so that shifting by minutes also works across midnight and before
// day 0, where the serial's fraction counts the other way.
int64_t DaySerial(int year, int month, int day) {
  return std::llround(MakeDate({year, month, day, 0, 0, 0}).serial);
}

int64_t ToSeconds(VbDate date) {
  DateParts p = SplitDate(date);
  return DaySerial(p.year, p.month, p.day) * 86400 + p.hour * 3600 + p.minute * 60 + p.second;
}

VbDate FromSeconds(int64_t seconds) {
  const int64_t days = FloorDiv(seconds, 86400);
  const int64_t rest = seconds - days * 86400;
  DateParts p = SplitDate(VbDate{static_cast<double>(days)});
  p.hour = static_cast<int>(rest / 3600);
  p.minute = static_cast<int>(rest / 60 % 60);
  p.second = static_cast<int>(rest % 60);
  return MakeDate(p);
}

// "H:M" or "H:M:S" with a valid time of day; seconds since midnight, or -1.
int64_t TimeOfDay(std::string_view text) {
  int parts[3] = {0, 0, 0};
  int count = 0;
  size_t i = 0;
  while (count < 3) {
    size_t digits = 0;
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 2) {
      value = value * 10 + (text[i] - '0');
      ++i;
      ++digits;
    }
    if (digits == 0) return -1;
    parts[count++] = value;
    if (i == text.size()) break;
    if (text[i] != ':') return -1;
    ++i;
  }
  if (i != text.size() || count < 2) return -1;
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return -1;
  return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

}  // namespace

std::string FormatHttpDate(VbDate localDate) {
  const int64_t seconds = ToSeconds(localDate) + CurrentBiasMinutes() * 60;
  const int64_t days = FloorDiv(seconds, 86400);
  DateParts p = SplitDate(FromSeconds(seconds));
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %d %02d:%02d:%02d GMT", kDays[((days % 7) + 7) % 7],
                p.day, kMonths[p.month - 1], p.year, p.hour, p.minute, p.second);
  return text;
}

VbDate ParseHttpDate(std::string_view text) {
  const int64_t bias_seconds = CurrentBiasMinutes() * 60;
  std::vector<std::string_view> pieces = SplitAt(text, ' ');
  if (pieces.size() != 6) return FromSeconds(-bias_seconds);
  int month = 1;
  for (int m = 0; m < 12; ++m) {
    if (pieces[2] == kMonths[m]) month = m + 1;
  }
  std::optional<int32_t> day = ToInt32(NumericValue(pieces[1]));
  std::optional<int32_t> year = ToInt32(NumericValue(pieces[3]));
  const int64_t time_of_day = TimeOfDay(pieces[4]);
  // Values no date can be made from give the same answer as an unreadable text.
  if (!day || !year || *year < 100 || *year > 9999 || *day < -1000000 || *day > 1000000 ||
      time_of_day < 0) {
    return FromSeconds(-bias_seconds);
  }
  // Days beyond the month's end run on into the next months.
  const int64_t days = DaySerial(*year, month, 1) + (*day - 1);
  return FromSeconds(days * 86400 + time_of_day - bias_seconds);
}

}  // namespace fm
