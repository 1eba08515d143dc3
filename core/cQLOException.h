// The object model's exceptions. Both are thrown by pointer through the two
// throwing functions; they carry no code: the type alone tells the failure.
#pragma once

#include "platform/classlib/CException.h"

// A failure inside the object model's work.
class cQLOException : public CException {
    DECLARE_DYNAMIC(cQLOException)
  public:
    cQLOException() = default;
    ~cQLOException() override = default;
};

// A numeric failure of the matrix code: a singular matrix, a homogeneous
// divide by almost zero.
class cQLOMathException : public cQLOException {
    DECLARE_DYNAMIC(cQLOMathException)
  public:
    cQLOMathException() = default;
    ~cQLOMathException() override = default;
};

// Throw a new exception of each kind; the catcher deletes it.
[[noreturn]] void ThrowException();
[[noreturn]] void ThrowMathException();
