// Coercion of parameter values before they reach a command: numbers read out of free text,
// integers out of range replaced by Null (with a log line), dates read also from ISO 8601 text,
// texts cut to the parameter size, and "[" escaped for a parameter that stands after LIKE.
// Nothing here fails to the caller; problems end in a value the command can still take.
#pragma once

#include <cstdint>
#include <string>

#include "db/db_value.h"
#include "db/provider.h"

namespace fm {

// Added to a type code to declare that the parameter may be Null.
constexpr int32_t ParamNullableFlag = 4096;

// True for Null and Empty.
bool IsNothing(const DbValue& value);
// The empty text for Null and Empty, otherwise the value's text form; for log lines.
std::string ValueText(const DbValue& value);

// Brings `value` into the form its type code asks for; may change both. Reads the command's
// CommandText and Parameters.Count (to find this parameter's "?").
void FixParamValue(const Command& cmd, int32_t& type, int16_t size, DbValue& value);

// The number in a value's text: "1,234.5" gives 1234.5, "$1,200" 1200, "2½" 2.5, "x-5" -5,
// "1.5E-3" 0.0015, "Yes" 1, "abc" 0; Null, Empty and "" give 0.
double ParseNumber(const DbValue& value);

// The value when the number its text begins with lies within [lowest, highest]; otherwise a
// database log line ("A value entered was too high/low for it's type[...]") and Null. Null and
// Empty give Null.
DbValue CheckRange(const DbValue& value, double lowest, double highest, const std::string& sql);

// A date read from a date value, a date text, or an ISO 8601 "YYYY-MM-DDTHH:MM:SS[.fff]" text;
// Null otherwise.
DbValue ParseDateValue(const DbValue& value);

}  // namespace fm
