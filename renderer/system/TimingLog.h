// A timing log of elapsed seconds and memory counters. Nothing starts it in
// normal use, so logTimer does nothing.
#pragma once

#include <cstddef>

// Opens the named file as the log ("stdout"/"STDOUT" and "stderr"/"STDERR"
// name the standard streams) and starts the clock; answers 0, or 1 when the
// file cannot be opened.
int startTimer(const char* name);

// Writes "%7.2f secs: %8ld curr, %8ld high,  label\n" while a log is open.
void logTimer(const char* label);

// Closes a log that startTimer opened.
void stopTimer();

// The current local date and time as text, in the caller's buffer.
char* timeStamp(char* buffer, size_t size);
