/*
 * Converts between calendar parts and a day serial whose fraction is the time of day, and reads
 * and writes such dates as text. The path both ways runs through a pair of inverse day-count
 * functions, shifted by one epoch constant. Parsing collects the numbers first, checks their
 * ranges once at the end and only then builds a serial. Formatting splits the serial back into
 * parts, rounded to whole seconds.
 */
#include "base/vbdate.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace fm {
namespace {

// Counts days from 1 January 1970, negative before it. Years start in March here, so the leap day
// falls last and month lengths follow one formula: 1 January is (153 * 10 + 2) / 5 = 306 days
// after 1 March.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to get the floor; yoe then
  // stays within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days passed so far in the 400-year era, so that dividing by 365 gives the
  // year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yy + (*m <= 2));
}

const int64_t kEpoch = DaysFromCivil(1899, 12, 30);

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be 1 to 12, since it indexes the table; ValidParts tests it first.
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return kDays[m - 1];
}

bool ValidParts(const DateParts& p) {
  return p.year >= 100 && p.year <= 9999 && p.month >= 1 && p.month <= 12 && p.day >= 1 &&
         p.day <= DaysInMonth(p.year, p.month) && p.hour >= 0 && p.hour <= 23 && p.minute >= 0 &&
         p.minute <= 59 && p.second >= 0 && p.second <= 59;
}

// Reads an unsigned decimal number of 1 to `max` digits at s[i]; advances i.
bool ReadNum(std::string_view s, size_t& i, int max, int* out) {
  int v = 0, n = 0;
  // The digit limit also rules out overflow, as callers ask for at most 4. Further digits stay
  // unread for the caller to refuse.
  while (i < s.size() && n < max && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  if (n == 0) return false;
  *out = v;
  return true;
}

bool ReadTime(std::string_view s, size_t& i, DateParts* p) {
  if (!ReadNum(s, i, 2, &p->hour)) return false;
  if (i >= s.size() || s[i] != ':') return false;
  ++i;
  if (!ReadNum(s, i, 2, &p->minute)) return false;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!ReadNum(s, i, 2, &p->second)) return false;
  }
  return true;
}

}  // namespace

// Does not check ranges. 1 January 1900 at 06:00 gives 2.25, and 29 December 1899 at 06:00 gives
// -1.25.
VbDate MakeDate(const DateParts& p) {
  double days = static_cast<double>(DaysFromCivil(p.year, p.month, p.day) - kEpoch);
  double frac = (p.hour * 3600.0 + p.minute * 60.0 + p.second) / 86400.0;
  // Before day 0 the time of day still counts forward from the date's midnight.
  return VbDate{days >= 0 ? days + frac : days - frac};
}

DateParts SplitDate(VbDate date) {
  double whole = std::trunc(date.serial);
  double frac = std::fabs(date.serial - whole);
  // Rounding, not truncating, keeps a time whose binary fraction falls just short from losing a
  // second.
  int64_t secs = std::llround(frac * 86400.0);
  int64_t day = static_cast<int64_t>(whole);
  if (secs >= 86400) {
    secs -= 86400;
    day += date.serial < 0 ? -1 : 1;
  }
  DateParts p;
  CivilFromDays(day + kEpoch, &p.year, &p.month, &p.day);
  p.hour = static_cast<int>(secs / 3600);
  p.minute = static_cast<int>(secs / 60 % 60);
  p.second = static_cast<int>(secs % 60);
  return p;
}

VbDate NowLocal() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return MakeDate({tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                   tm.tm_sec});
}

std::string GeneralDate(VbDate date) {
  DateParts p = SplitDate(date);
  char buf[64];
  bool has_time = p.hour != 0 || p.minute != 0 || p.second != 0;
  // Day 0 with a time shows the time alone: 0.5 gives "12:00:00 PM", while 0 gives "12/30/1899".
  bool day_zero = date.serial > -1 && date.serial < 1 && p.year == 1899 && p.month == 12 &&
                  p.day == 30;
  std::string out;
  if (!day_zero || !has_time) {
    std::snprintf(buf, sizeof buf, "%d/%d/%d", p.month, p.day, p.year);
    out = buf;
  }
  if (has_time) {
    int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, p.minute, p.second,
                  p.hour < 12 ? "AM" : "PM");
    if (!out.empty()) out.push_back(' ');
    out += buf;
  }
  return out;
}

std::string NowText() { return GeneralDate(NowLocal()); }

std::optional<VbDate> ParseDateText(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  DateParts p{};
  p.year = 0;
  size_t i = 0;
  int a = 0, b = 0, c = 0;
  if (!ReadNum(s, i, 4, &a)) return std::nullopt;
  // The dash form needs a four-digit year, so "26-01-02" is refused.
  if (i < s.size() && s[i] == '-' && i == 4) {
    ++i;
    if (!ReadNum(s, i, 2, &b) || i >= s.size() || s[i] != '-') return std::nullopt;
    ++i;
    if (!ReadNum(s, i, 2, &c)) return std::nullopt;
    p.year = a;
    p.month = b;
    p.day = c;
  } else if (i < s.size() && s[i] == '/' && i <= 2) {
    ++i;
    if (!ReadNum(s, i, 2, &b) || i >= s.size() || s[i] != '/') return std::nullopt;
    ++i;
    size_t start = i;
    // ReadNum accepts shorter numbers, so the count is checked here to refuse two-digit years.
    if (!ReadNum(s, i, 4, &c) || i - start != 4) return std::nullopt;
    p.month = a;
    p.day = b;
    p.year = c;
  } else {
    return std::nullopt;
  }
  if (i < s.size()) {
    if (s[i] != ' ') return std::nullopt;
    while (i < s.size() && s[i] == ' ') ++i;
    if (!ReadTime(s, i, &p)) return std::nullopt;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i < s.size()) {
      std::string_view rest = s.substr(i);
      bool am = rest == "AM" || rest == "am";
      bool pm = rest == "PM" || rest == "pm";
      if (!am && !pm) return std::nullopt;
      // With a suffix the hour is on the 12-hour clock: "12:05 AM" becomes 0:05, "12:05 PM" stays
      // 12:05 and "1:05 PM" becomes 13:05.
      if (p.hour < 1 || p.hour > 12) return std::nullopt;
      if (am && p.hour == 12) p.hour = 0;
      if (pm && p.hour != 12) p.hour += 12;
    }
  }
  // Catches what the digit reads let through, such as month 13 or 30 February.
  if (!ValidParts(p)) return std::nullopt;
  return MakeDate(p);
}

}  // namespace fm
