// Helpers for the API tests: the engine's call log and a recording message box.
#pragma once

#include <string>
#include <vector>

// The engine calls made since the log was last cleared.
std::vector<std::string> EngineCalls();
// Clears the engine's log and failure switches.
void ResetEngineLog();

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
