// The one exception type of a drawing run: a number and a description, as the error log shows them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace fm {

// Numbers used where one fits, so that log lines read the same as on the original platform.
enum ErrNo : int32_t {
  kErrInvalidCall = 5,
  kErrOverflow = 6,
  kErrOutOfMemory = 7,
  kErrSubscript = 9,
  kErrTypeMismatch = 13,
  kErrInternal = 51,
  kErrFileNotFound = 53,
  kErrPathAccess = 75,
  kErrInvalidNull = 94,
  kErrInvalidPicture = 481,
};

class RunError : public std::runtime_error {
 public:
  RunError(int32_t number, std::string description, std::string reason = std::string())
      : std::runtime_error(description),
        number_(number),
        description_(std::move(description)),
        reason_(std::move(reason)) {}
  int32_t number() const { return number_; }
  // What the log shows for the number ("Invalid picture"); always the same for one number.
  const std::string& description() const { return description_; }
  // What was wrong in this case ("cut short"), for a caller that logs more than the number; may
  // be empty.
  const std::string& reason() const { return reason_; }

 private:
  int32_t number_;
  std::string description_;
  std::string reason_;
};

// The description the error log shows for each of the numbers above ("Path/File access error").
const char* RunErrorText(ErrNo number);

// Raises the run-time failure `number` with its usual description.
[[noreturn]] void RaiseRunError(ErrNo number);
// The same, telling what was wrong in this case; the description stays the usual one.
[[noreturn]] void RaiseRunError(ErrNo number, std::string reason);

}  // namespace fm
