#pragma once

// The math exception of the matrix code, raised through one point while the
// object model's exception classes are being joined.
[[noreturn]] void RaiseMathFailure();
