// Opening files for the renderer: open flags in the runtime library's values
// (translated to this platform's), a relative name retried under a directory,
// "-" for the standard streams, and names compared without case.
#pragma once

#include <cstddef>
#include <cstdio>

// Open flags as the renderer's callers pass them.
constexpr int ZB_O_RDONLY = 0x0000;
constexpr int ZB_O_WRONLY = 0x0001;
constexpr int ZB_O_RDWR = 0x0002;
constexpr int ZB_O_APPEND = 0x0008;
constexpr int ZB_O_CREAT = 0x0100;
constexpr int ZB_O_TRUNC = 0x0200;
constexpr int ZB_O_EXCL = 0x0400;
constexpr int ZB_O_TEXT = 0x4000;
constexpr int ZB_O_BINARY = 0x8000;

// Permission bits: owner read and write; 0x8000 in a permission asks for binary.
constexpr int ZB_S_IREAD = 0x0100;
constexpr int ZB_S_IWRITE = 0x0080;

// This platform's open flags and mode for the renderer's values.
int posixOpenFlags(int flags);
unsigned posixPermission(int permission);

// "directory/name" from the first length bytes of directory, in counted
// memory (freeBytes), or null.
char* joinDirName(const char* directory, size_t length, const char* name);

// Opens a file; answers the descriptor or -1.
int ourOpen(const char* name, int flags, int permission);

// Opens write-only with create and truncate (binary when permission has 0x8000).
int ourCreat(const char* name, int permission);

// Opens the name; when that fails and the name is relative and a directory is
// given, opens "directory/name".
int openPath(const char* directory, const char* name, int flags, int permission);
FILE* fopenPath(const char* directory, const char* name, const char* mode);

// "-" is standard input for read-only flags, standard output for write-only
// flags, and -1 for read-write; other names go to openPath.
int openFd(const char* directory, const char* name, int flags);

// "-" is standard output; other names go to ourCreat.
int createFd(const char* name, int permission);

// The buffered-file counterpart of openFd ("-": stdin for modes starting with
// 'r', else stdout).
FILE* openFile(const char* directory, const char* name, const char* mode);

// 0 when the names are equal ignoring the case of A to Z, else 1.
int nameCmp(const char* a, const char* b);

// 1 when the first n bytes are equal, else 0.
int bytesEqual(const void* a, const void* b, size_t n);
