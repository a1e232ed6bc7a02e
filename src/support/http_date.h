// HTTP dates ("Wed, 16 Dec 2026 14:05:03 GMT": Greenwich time in the RFC 822 form) to and from the
// program's local date-times. Both ways use the time-zone offset in force now, whatever the
// date's own season, as the dates of the HTTP client always have.
#pragma once

#include <string>
#include <string_view>

#include "base/vbdate.h"

namespace fm {

// A local date-time as an HTTP date.
std::string FormatHttpDate(VbDate localDate);

// An HTTP date as a local date-time. The day name and the zone are not read; an unknown month
// reads as January, and days past the month's end run on into the next months. A text that is
// not six pieces apart at single blanks, or whose day, year or time cannot be read, gives the
// zero date (30 December 1899, midnight Greenwich time) in local time.
VbDate ParseHttpDate(std::string_view text);

}  // namespace fm
