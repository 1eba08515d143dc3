// The scene packet stream: a sequence of packets, each a 20-byte header and a
// payload padded to a multiple of 4 bytes. Every field has a fixed width; the
// writer puts the least significant byte first, and a reader recognises a
// stream of the other byte order by its magic word and swaps each 2- and
// 4-byte field back. Words that held pointers are written as zero.
//
// Invariant of the tables below: a kind is one bit, so that filters can mask
// kinds together; kPacketFixedSize gives the smallest payload of each kind.
#pragma once

#include <cstdint>

constexpr uint32_t PACKET_MAGIC = 0x11223344;
constexpr uint32_t PACKET_MAGIC_SWAPPED = 0x44332211;
constexpr uint8_t PACKET_FORMAT = 1;
constexpr uint8_t PACKET_FLOAT_FORMAT = 1;
constexpr int32_t PACKET_HEADER_SIZE = 20;

// Categories.
constexpr uint8_t PACKET_STATE = 1;
constexpr uint8_t PACKET_GEOMETRY = 2;
constexpr uint8_t PACKET_RENDERER_NEW = 3;

// Kinds.
constexpr uint32_t PAC_MATRIX = 1;
constexpr uint32_t PAC_CAMERA = 2;
constexpr uint32_t PAC_PROC_LIST = 8;
constexpr uint32_t PAC_RENDERER_NEW = 16;
constexpr uint32_t PAC_POLYGON = 128;
constexpr uint32_t PAC_SPHERE = 256;
constexpr uint32_t PAC_TRIMESH = 1024;
constexpr uint32_t PAC_GROUP = 2048;
constexpr uint32_t PAC_BOUND = 0x100000;
constexpr uint32_t PAC_MARKED = 0x200000;
constexpr uint32_t PAC_INCLUDE = 0x40000000;

// Matrix operations (third word of a matrix payload).
constexpr int32_t PAC_MATRIX_PUSH = 1;
constexpr int32_t PAC_MATRIX_SET = 4;
constexpr int32_t PAC_MATRIX_POP = 8;

// Procedure-list kinds (the value of a procedure-list packet).
constexpr uint32_t PAC_LIST_SURFACES = 1;
constexpr uint32_t PAC_LIST_LIGHTS = 2;
constexpr uint32_t PAC_LIST_BACKGROUND = 4;
constexpr uint32_t PAC_LIST_ATMOSPHERE = 8;

// Values of group and marked-geometry packets, and of bound packets.
constexpr uint32_t PAC_BEGIN = 1;
constexpr uint32_t PAC_END = 2;
constexpr uint32_t PAC_BOUND_NONE = 1;
constexpr uint32_t PAC_BOUND_BOX = 3;

// Fixed payload sizes and record sizes inside payloads.
constexpr int32_t PAC_MATRIX_SIZE = 76;
constexpr int32_t PAC_CAMERA_SIZE = 144;
constexpr int32_t PAC_PROC_LIST_HEAD = 24;
constexpr int32_t PAC_RENDERER_NEW_HEAD = 152;
constexpr int32_t PAC_VERSION_RECORD = 160;
constexpr int32_t PAC_VERSION_COUNT = 11;
constexpr int32_t PAC_POLYGON_HEAD = 20;
constexpr int32_t PAC_SPHERE_SIZE = 56;
constexpr int32_t PAC_TRIMESH_HEAD = 28;
constexpr int32_t PAC_GROUP_SIZE = 20;
constexpr int32_t PAC_BOUND_SIZE = 40;
constexpr int32_t PAC_MARKED_SIZE = 16;

struct PacketHeader {
    uint32_t magic;
    uint8_t category;
    uint8_t packetFormat;
    uint8_t floatFormat;
    uint8_t reserved;
    uint32_t kind;
    uint32_t value;
    uint32_t length; // payload bytes, a multiple of 4
};

// Little-endian field access shared by the writer, the reader and tests.
inline uint32_t packetWord(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t packetHalf(const unsigned char* p) {
    return uint16_t(p[0] | p[1] << 8);
}
