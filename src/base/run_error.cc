/*
 * Ties each failure number to one fixed description and throws RunError with both. A reason, when
 * given, travels beside the description and does not alter it.
 */
#include "base/run_error.h"

#include <utility>

namespace fm {

const char* RunErrorText(ErrNo number) {
  switch (number) {
    case kErrInvalidCall:
      return "Invalid procedure call or argument";
    case kErrOverflow:
      return "Overflow";
    case kErrOutOfMemory:
      return "Out of memory";
    case kErrSubscript:
      return "Subscript out of range";
    case kErrTypeMismatch:
      return "Type mismatch";
    case kErrInternal:
      return "Internal error";
    case kErrFileNotFound:
      return "File not found";
    case kErrPathAccess:
      return "Path/File access error";
    case kErrInvalidNull:
      return "Invalid use of Null";
    case kErrInvalidPicture:
      return "Invalid picture";
  }
  // Reached only by a value that has no case above. With no default label, compilers can warn when
  // a new enumerator is left out.
  return "Application-defined or object-defined error";
}

void RaiseRunError(ErrNo number) { throw RunError(number, RunErrorText(number)); }

void RaiseRunError(ErrNo number, std::string reason) {
  throw RunError(number, RunErrorText(number), std::move(reason));
}

}  // namespace fm
