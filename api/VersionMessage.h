// The one message box of the library: the host's interface version does not match.
#pragma once

void ShowVersionMismatch();
