#include "core/CoreRaise.h"

#include <stdexcept>

// Provisional: replaced by the exception classes once they are in the tree.
void RaiseMathFailure() {
    throw std::domain_error("math");
}
void RaiseNotSupported() {
    throw std::logic_error("not supported");
}
void RaiseFileWriteFailure() {
    throw std::runtime_error("write");
}
