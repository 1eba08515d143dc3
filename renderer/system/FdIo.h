// Descriptor reads and writes that ride out interrupting signals, shared by
// the renderer's byte streams and row streams.
#pragma once

#include <sys/types.h>

#include <cstddef>

// One read call, retried when a signal interrupts it; answers what read answers.
ssize_t fdReadSome(int fd, unsigned char* to, size_t n);

// Reads all n bytes; false when the file ends or fails first.
bool fdReadAll(int fd, unsigned char* to, size_t n);

// Writes all n bytes; false when the file takes fewer.
bool fdWriteAll(int fd, const unsigned char* from, size_t n);
