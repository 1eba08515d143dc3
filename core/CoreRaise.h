#pragma once

// The points where core code raises the class library's and the object model's
// exceptions, kept in one place while those layers are being joined.
[[noreturn]] void RaiseMathFailure();
[[noreturn]] void RaiseNotSupported();
[[noreturn]] void RaiseFileWriteFailure();
