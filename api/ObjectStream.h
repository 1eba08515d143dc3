// Object streams: an 84-byte header (the 32-bit little-endian version 100,
// then 80 reserved bytes written as zeros and never read), followed by the
// archive of one object array whose element 0 is the saved object.
#pragma once

#include <cstdint>

class CFile;
class cQLOobj;

constexpr int32_t kObjectStreamVersion = 100;
constexpr unsigned kObjectStreamHeaderSize = 84;

// Writes the whole stream from the file's position through an archive with
// the buffer size given, then flushes the file. Failures pass on; the file
// may then hold part of the stream.
void WriteObjectStream(CFile& file, cQLOobj& object, int bufferSize);

// The length of the archive part of the object's stream (without the header).
uint32_t ObjectArchiveLength(cQLOobj& object);

// Reads one stream from the file's position and leaves the file just after
// it. Refused with an exception, having made nothing that outlives the call:
// a stream shorter than the header, a version other than 100, an archive
// that is not an object array, and an array whose element 0 is missing or
// no object of the model. Elements after element 0 are deleted.
cQLOobj* ReadObjectStream(CFile& file, int bufferSize);
