#include "locale/numbers.h"

#include <unicode/dcfmtsym.h>
#include <unicode/numberformatter.h>

#include <cmath>
#include <cstdint>

#include "locale/icu_text.h"

namespace fm {

namespace {

namespace number = icu::number;

number::LocalizedNumberFormatter MoneyFormatter(const SiteFormats& formats, UErrorCode* status) {
  const icu::UnicodeString code = icu::UnicodeString::fromUTF8(formats.currency);
  number::LocalizedNumberFormatter f =
      number::NumberFormatter::withLocale(IcuLocale(formats.locale))
          .unit(icu::CurrencyUnit(code.getBuffer(), *status))
          .roundingMode(UNUM_ROUND_HALFUP);
  return formats.cents ? f.precision(number::Precision::currency(UCURR_USAGE_STANDARD))
                       : f.precision(number::Precision::integer());
}

std::string MinusSign(const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::DecimalFormatSymbols symbols(IcuLocale(locale), status);
  if (U_FAILURE(status)) return "-";
  return FromIcu(symbols.getConstSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol));
}

// The money text of a magnitude (a decimal text without sign), with the minus sign put directly
// before the first digit when `negative`: ICU would put it before the currency sign ("-$1,234"),
// the brochures have always printed "$-1,234".
std::optional<std::string> MoneyOfMagnitude(std::string_view magnitude, bool negative,
                                            const SiteFormats& formats) {
  UErrorCode status = U_ZERO_ERROR;
  const number::LocalizedNumberFormatter f = MoneyFormatter(formats, &status);
  number::FormattedNumber formatted = f.formatDecimal(
      icu::StringPiece(magnitude.data(), static_cast<int32_t>(magnitude.size())), status);
  icu::UnicodeString text = formatted.toString(status);
  if (U_FAILURE(status)) return std::nullopt;
  if (negative) {
    icu::ConstrainedFieldPosition position;
    position.constrainField(UFIELD_CATEGORY_NUMBER, UNUM_INTEGER_FIELD);
    int32_t at = 0;
    if (formatted.nextPosition(position, status) && U_SUCCESS(status)) at = position.getStart();
    text.insert(at, ToIcu(MinusSign(formats.locale)));
  }
  return FromIcu(text);
}

}  // namespace

std::string FormatNumber(int64_t value, const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = number::NumberFormatter::withLocale(IcuLocale(locale))
                                      .precision(number::Precision::integer())
                                      .formatInt(value, status)
                                      .toString(status);
  if (U_FAILURE(status)) return std::to_string(value);
  return FromIcu(text);
}

std::string FormatMoney(int64_t amount, const SiteFormats& formats) {
  // The magnitude as unsigned, so that the lowest 64-bit value has one too.
  const uint64_t magnitude = amount < 0 ? 0 - static_cast<uint64_t>(amount) : amount;
  return MoneyOfMagnitude(std::to_string(magnitude), amount < 0, formats)
      .value_or((amount < 0 ? "-" : "") + std::to_string(magnitude) + " " + formats.currency);
}

std::optional<std::string> FormatMoney(std::string_view decimal, const SiteFormats& formats) {
  // Plain decimal texts only: ICU would also take exponents, "NaN" and "Infinity".
  const bool negative = !decimal.empty() && decimal[0] == '-';
  const std::string_view magnitude = decimal.substr(negative ? 1 : 0);
  size_t digits = 0, points = 0;
  for (char c : magnitude) {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      ++points;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0 || points > 1) return std::nullopt;
  // "-0.4" without cents is 0, printed without a sign.
  std::optional<std::string> zero = MoneyOfMagnitude("0", false, formats);
  std::optional<std::string> text = MoneyOfMagnitude(magnitude, false, formats);
  if (!text || !negative || text == zero) return text;
  return MoneyOfMagnitude(magnitude, true, formats);
}

int64_t SquareFeetToSquareMetres(int64_t square_feet) {
  // 0.09290304 m² a square foot, in whole numbers: square feet × 9290304 / 10^8, rounded half away
  // from zero. The product passes 64 bits from 2^63 / 9290304 (about 10^12 square feet) on, far
  // beyond any building; those are done in long double.
  constexpr int64_t kPerFoot = 9290304;
  constexpr int64_t kScale = 100000000;
  constexpr int64_t kLimit = INT64_MAX / kPerFoot;
  if (square_feet > -kLimit && square_feet < kLimit) {
    const int64_t scaled = square_feet * kPerFoot;
    const int64_t half = scaled < 0 ? -kScale / 2 : kScale / 2;
    return (scaled + half) / kScale;
  }
  return static_cast<int64_t>(
      std::roundl(static_cast<long double>(square_feet) * kPerFoot / kScale));
}

std::string FormatArea(int64_t square_feet, const SiteFormats& formats) {
  const int64_t value =
      formats.area_from_square_feet ? SquareFeetToSquareMetres(square_feet) : square_feet;
  return FormatNumber(value, formats.locale) + " " + formats.area_unit;
}

}  // namespace fm
