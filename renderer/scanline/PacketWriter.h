// The packet writers of the scene dump: each builds one packet's payload
// field by field (least significant byte first, pointer words as zero) and
// stores the header and the payload into a write stream. A packet that
// cannot be built answers PACKET_ERROR | NO_MEMORY, one that cannot be
// stored PACKET_ERROR | WRITE_ERROR.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct Camera;
struct MeshData;
struct OutputSpec;
struct PolyData;
struct SphereData;
struct Stream;
struct TableCache;

// A packet of the kind and value with the payload given (length bytes, padded
// with zeros to a multiple of 4).
ZvStatus writePacket(Stream* stream, uint8_t category, uint32_t kind, uint32_t value,
                     const unsigned char* payload, int32_t length);

// Matrix: the operation and 16 floats (identity when matrix is null).
ZvStatus writeMatrixPacket(Stream* stream, int32_t operation, const float* matrix);
ZvStatus writeCameraPacket(Stream* stream, const Camera* camera);
// A procedure list of the list kind: its texts and, for grouped lists, the
// index of each group's first text.
ZvStatus writeProcListPacket(Stream* stream, uint32_t listKind, const char* const* texts,
                             int32_t count, const int16_t* groupStarts, int32_t groupCount);
// The renderer's type, the output record, the platform, the module versions,
// the option text and the names of the tables in the cache (cache may be null).
ZvStatus writeRendererNewPacket(Stream* stream, int32_t type, int32_t flags,
                                const OutputSpec* output, const char* options, TableCache* cache);
// Geometry with the primitive's flags and attribute word.
ZvStatus writePolygonPacket(Stream* stream, const PolyData* data);
ZvStatus writeSpherePacket(Stream* stream, const SphereData* data, int32_t primFlags);
ZvStatus writeMeshPacket(Stream* stream, const MeshData* data);
ZvStatus writeGroupPacket(Stream* stream, uint32_t value, int32_t primFlags);
// Bound: value 3 with the six box floats, 1 without (box null).
ZvStatus writeBoundPacket(Stream* stream, const float* box);
ZvStatus writeMarkedPacket(Stream* stream, uint32_t value);
// Include: the NUL-terminated name of another packet stream.
ZvStatus writeIncludePacket(Stream* stream, const char* name);
