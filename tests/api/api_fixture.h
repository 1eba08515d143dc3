// Helpers for the API tests: the engine's call log and a recording message box.
#pragma once

#include <string>
#include <vector>

// The engine calls made since the log was last cleared.
std::vector<std::string> EngineCalls();
// Clears the engine's log and failure switches.
void ResetEngineLog();

// The Win32 layer's handle type shares its name with the public header's, so
// the tests reach the layer through these helpers.
unsigned VersionMessageBoxStyle(); // OK button, information icon, system-modal
void SetScreenSize(int width, int height);

// Records every message box while it lives and answers OK.
class MessageBoxRecorder {
  public:
    struct Shown {
        std::string text, caption;
        unsigned type;
    };
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    std::vector<Shown> shown;
};
