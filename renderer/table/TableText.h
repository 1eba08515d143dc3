// Counted copies of texts, as the table module keeps its names and options.
#pragma once

#include <cstddef>

// A counted copy of the text, or null when the text is null or memory is short.
char* copyTableText(const char* text);

// Copies at most size - 1 characters and terminates when size is at least 1.
void copyTextCut(char* buffer, size_t size, const char* text);
