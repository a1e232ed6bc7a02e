// DbValue: the value of a catalog column or of a command parameter. Empty stands for a value never
// given (an omitted argument); Null is SQL NULL. Texts are UTF-8, as everywhere.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "base/vbdate.h"

namespace fm {

struct DbEmpty {
  bool operator==(const DbEmpty&) const = default;
};
struct DbNull {
  bool operator==(const DbNull&) const = default;
};
// A currency number: the value times 10000, as the catalog's MONEY type holds it exactly.
struct DbCurrency {
  int64_t scaled = 0;
  double value() const { return static_cast<double>(scaled) / 10000.0; }
  static DbCurrency FromDouble(double v);
  bool operator==(const DbCurrency&) const = default;
};
// A decimal (DECIMAL/NUMERIC) number, carried as a double.
struct DbDecimal {
  double value = 0;
  bool operator==(const DbDecimal&) const = default;
};

class DbValue {
 public:
  // The kinds, in the order of the variant's alternatives.
  enum class Kind {
    kEmpty,
    kNull,
    kText,
    kInt16,
    kInt32,
    kByte,
    kSingle,
    kDouble,
    kCurrency,
    kDecimal,
    kBool,
    kDate
  };
  using Storage = std::variant<DbEmpty, DbNull, std::string, int16_t, int32_t, uint8_t, float,
                               double, DbCurrency, DbDecimal, bool, VbDate>;

  DbValue() = default;  // Empty
  DbValue(DbEmpty) {}
  DbValue(DbNull v) : v_(v) {}
  DbValue(std::string v) : v_(std::move(v)) {}
  DbValue(const char* v) : v_(std::string(v)) {}
  DbValue(int16_t v) : v_(v) {}
  DbValue(int32_t v) : v_(v) {}
  DbValue(uint8_t v) : v_(v) {}
  DbValue(float v) : v_(v) {}
  DbValue(double v) : v_(v) {}
  DbValue(DbCurrency v) : v_(v) {}
  DbValue(DbDecimal v) : v_(v) {}
  DbValue(bool v) : v_(v) {}
  DbValue(VbDate v) : v_(v) {}

  static DbValue Null() { return DbValue(DbNull{}); }

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool IsEmpty() const { return kind() == Kind::kEmpty; }
  bool IsNull() const { return kind() == Kind::kNull; }
  bool IsText() const { return kind() == Kind::kText; }
  // Integers, single, double, currency and decimal (not booleans, not dates).
  bool IsNumber() const;

  // The alternative itself; std::get semantics (throws std::bad_variant_access on another kind).
  template <typename T>
  const T& get() const {
    return std::get<T>(v_);
  }
  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&v_);
  }
  const Storage& storage() const { return v_; }

  // The value's text form: integers in decimal, double with 15 significant digits, single with 7,
  // currency and decimal likewise, "True"/"False", dates as the general date; Empty gives "".
  // Null throws RunError 94 (invalid use of Null), as reading a NULL column as text does.
  std::string Text() const;

  // The value as a number: numbers as they are, booleans -1 (true) and 0, dates their serial,
  // Empty 0, a text that reads in full as a number its value. Null throws RunError 94; any other
  // text throws RunError 13 (type mismatch).
  double Number() const;
  // Number() rounded half to even to 32 bits; RunError 6 (overflow) when it does not fit.
  int32_t Int32() const;
  // Number() rounded half to even to 64 bits; RunError 6 (overflow) when it does not fit.
  int64_t Int64() const;
  // The value as a boolean: numbers are true when not 0; texts "True"/"False" (any case) or a
  // number. Null throws RunError 94; another text throws RunError 13.
  bool Bool() const;

  bool operator==(const DbValue&) const = default;

 private:
  Storage v_;
};

// True when `text` reads in full as a decimal number (optional blanks around, optional sign,
// digits with an optional decimal point, an optional exponent); `value` gets it.
bool ReadsAsNumber(std::string_view text, double* value);

}  // namespace fm
