// Dates as the catalog and the logs see them: days since 30 December 1899, the time of day as the
// fraction. The general-date text is the en-US one: "12/16/2026 9:05:03 AM", the date alone at
// exactly midnight, the time alone on day 0.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace fm {

struct VbDate {
  double serial = 0;
  bool operator==(const VbDate&) const = default;
};

struct DateParts {
  int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0;
};

VbDate MakeDate(const DateParts& parts);
DateParts SplitDate(VbDate date);
VbDate NowLocal();
std::string GeneralDate(VbDate date);
// The current local date and time in the general-date form; what the logs write.
std::string NowText();

// Reads a date from the forms a site's data may hold: "YYYY-MM-DD", with an optional time
// "HH:MM[:SS]" after a blank; and "M/D/YYYY" with an optional "h:mm[:ss] [AM|PM]". Empty when the
// text is not such a date.
std::optional<VbDate> ParseDateText(std::string_view text);

}  // namespace fm
