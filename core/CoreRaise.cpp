#include "core/CoreRaise.h"

#include <stdexcept>

// Provisional: replaced by the object model's math exception once it is in the tree.
void RaiseMathFailure() {
    throw std::domain_error("math");
}
