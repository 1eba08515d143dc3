// Status words of the renderer: 0 success, a code in the low 16 bits and
// category bits in the high half, added by each module a failure leaves.
#pragma once

#include <cstddef>
#include <cstdint>

using ZvStatus = int32_t;

// Category bits, in their place in the status word.
constexpr ZvStatus RENDER_ERROR = 0x10000;
constexpr ZvStatus ATTR_ERROR = 0x20000;
constexpr ZvStatus LIGHT_ERROR = 0x40000;
constexpr ZvStatus TABLE_ERROR = 0x80000;
constexpr ZvStatus GEOM_ERROR = 0x100000;
constexpr ZvStatus SHADOW_ERROR = 0x200000;
constexpr ZvStatus PACKET_ERROR = 0x400000;
constexpr ZvStatus PRIMITIVE_ERROR = 0x800000;
constexpr ZvStatus USER_DEF_ERROR = 0x1000000;
constexpr ZvStatus ERROR_CALLBACK_ABORT = 0x20000000;
constexpr ZvStatus TERMINATE = 0x40000000;

// The abort answer of an application callback; it carries every category bit.
constexpr ZvStatus ZV_ABORT = -1;

// Codes (the low 16 bits).
constexpr ZvStatus FAILURE = 1;
constexpr ZvStatus NOT_SUPPORTED = 2;
constexpr ZvStatus INFO_MISSING = 3;
constexpr ZvStatus NO_MEMORY = 4;
constexpr ZvStatus INVALID_ARGUMENT = 5;
constexpr ZvStatus STUBBED_OUT = 6;
constexpr ZvStatus NO_SPANS = 41;
constexpr ZvStatus NO_EDGE_TRACKERS = 42;
constexpr ZvStatus NO_YSORT_ELEMENTS = 43;
constexpr ZvStatus NO_PASSIVE_EDGES = 44;
constexpr ZvStatus NO_INSTANCE_MARKERS = 46;
constexpr ZvStatus NO_YSORT_MARKERS = 47;
constexpr ZvStatus REDEFINED_GEOMETRY = 51;
constexpr ZvStatus BAD_BUCKET = 90;
constexpr ZvStatus EDGE_MISMATCH = 91;
constexpr ZvStatus UNKNOWN_SHADER = 94;
constexpr ZvStatus NONZERO_REF = 95;
constexpr ZvStatus BAD_NUM_VARS = 96;
constexpr ZvStatus DEGENERATE_GEOMETRY = 97;
constexpr ZvStatus NON_PLANAR_GEOMETRY = 98;
constexpr ZvStatus SURFACE_NORMALS_REQUIRED = 99;
constexpr ZvStatus OPEN_ERROR = 100;
constexpr ZvStatus CREATE_ERROR = 101;
constexpr ZvStatus WRITE_ERROR = 102;
constexpr ZvStatus READ_ERROR = 103;
constexpr ZvStatus CLOSE_ERROR = 104;
constexpr ZvStatus UNLINK_ERROR = 105;
constexpr ZvStatus SEEK_ERROR = 106;
constexpr ZvStatus BAD_BUFSIZE = 107;
constexpr ZvStatus READ_ONLY_FIELD = 110;
constexpr ZvStatus NO_INTRINSIC_COLOR = 119;
constexpr ZvStatus LINK_FAILURE = 120;
constexpr ZvStatus BAD_ATTR_OFFSET = 121;
constexpr ZvStatus MISSING_ATTR_LIST = 122;
constexpr ZvStatus NULL_DESCRIPTOR = 123;
constexpr ZvStatus RETURN_TYPE_MISMATCH = 124;
constexpr ZvStatus LIGHT_HAS_NO_DIRECTION = 125;
constexpr ZvStatus INVALID_VECTOR = 126;
constexpr ZvStatus INVALID_PROC_FLAG = 127;
constexpr ZvStatus INSUFFICIENT_EXTRAS = 128;
constexpr ZvStatus INVALID_GLOBAL_AFTER = 129;
constexpr ZvStatus INVALID_GLOBAL_ENVIRONMENT = 130;
constexpr ZvStatus CALLBACK_UNDEFINED = 131;
constexpr ZvStatus CALLBACK_MISSING = 132;
constexpr ZvStatus ROOT_EXTENT_REQUIRED = 133;
constexpr ZvStatus DMAP_MAPPING_ERROR = 134;
constexpr ZvStatus MATCH_PARSE_ERROR = 140;
constexpr ZvStatus BAD_MAGIC = 141;
constexpr ZvStatus UNSUPPORTED_FLOAT_FMT = 142;
constexpr ZvStatus UNSUPPORTED_PAC_FMT = 143;
constexpr ZvStatus PAC_PARSE_PREM_EOF = 144;
constexpr ZvStatus PAC_PARSE_EOF = 145;
constexpr ZvStatus PAC_PARSE_TOO_FEW_ARGS = 146;
constexpr ZvStatus PAC_PARSE_ILLEGAL_DIGIT = 147;
constexpr ZvStatus UNSUPPORTED_PRIMITIVE_PAC = 148;
constexpr ZvStatus NO_OPEN_WINDOW = 150;
constexpr ZvStatus BAD_HARDWARE_CONFIG = 151;
constexpr ZvStatus INVALID_SHADOW_MAP_FILE_NAME = 155;
constexpr ZvStatus MISSING_MAP_DATA = 156;
constexpr ZvStatus STREAM_OPEN_FAILED = 160;
constexpr ZvStatus STREAM_FLUSH_FAILED = 161;
constexpr ZvStatus STREAM_COPY_FAILED = 162;
constexpr ZvStatus STREAM_FETCH_FAILED = 163;
constexpr ZvStatus STREAM_STORE_FAILED = 164;
constexpr ZvStatus PRIM_UNKNOWN_TYPE = 170;
constexpr ZvStatus PRIM_MULTIPLE_CALLS_TO_ACTIVATE = 171;
constexpr ZvStatus PRIM_BAD_PRIMITIVE = 172;
constexpr ZvStatus UNKNOWN_BOUND_TYPE = 173;
constexpr ZvStatus SPATIAL_SUBDIVIDE_ADD_ERROR = 180;
constexpr ZvStatus SPATIAL_SUBDIVIDE_RAY_ERROR = 181;
constexpr ZvStatus SPATIAL_SUBDIVIDE_TERMINATE_RAY = 182;
constexpr ZvStatus SPATIAL_SUBDIVIDE_INTERSECT_FOUND = 183;
constexpr ZvStatus UNKNOWN_RAY_TYPE = 190;
constexpr ZvStatus BAD_FILTER = 191;
constexpr ZvStatus BAD_PROC_FLAGS = 192;
constexpr ZvStatus UNKNOWN_RENDERER_TYPE = 195;
constexpr ZvStatus BAD_ZDIST = 200;
constexpr ZvStatus BAD_AOVDIST = 201;
constexpr ZvStatus INVALID_CAMERA_UP_VECTOR = 202;
constexpr ZvStatus INVALID_CAMERA_VIEW_VECTOR = 203;
constexpr ZvStatus DATATYPE_NOT_SUPPORTED = 210;
constexpr ZvStatus NUM_DIMENSIONS_NOT_SUPPORTED = 211;
constexpr ZvStatus MEMORG_NOT_SUPPORTED = 212;
constexpr ZvStatus SAMPLETYPE_NOT_SUPPORTED = 213;
constexpr ZvStatus FORMAT_NOT_SUPPORTED = 214;
constexpr ZvStatus CANT_DETERMINE_FORMAT = 215;
constexpr ZvStatus SEQUENTIAL_READ_ONLY = 216;
constexpr ZvStatus SEQUENTIAL_WRITE_ONLY = 217;
constexpr ZvStatus BAD_FILE = 218;
constexpr ZvStatus TABLE_NOT_MIPPED = 219;
constexpr ZvStatus TABLES_DIFFERENT_SIZE = 220;
constexpr ZvStatus CANT_CONVERT_DATA = 221;
constexpr ZvStatus NEEDS_NOT_MEM_RESIDENT = 222;
constexpr ZvStatus NEEDS_MEM_RESIDENT = 223;
constexpr ZvStatus PARTIAL_SBRUN = 224;
constexpr ZvStatus INVALID_CROP_WINDOW = 230;
constexpr ZvStatus INVALID_FILTER_TYPE = 330;
constexpr ZvStatus INVALID_RAY_TRACE_FILTER_TYPE = 331;
constexpr ZvStatus OPEN_DUMP_FILE_ERROR = 400;
constexpr ZvStatus ET_ERROR_STR_LEN = 500;

// True when the status carries the terminate bit (which -1 does too).
inline bool isTerminate(ZvStatus status) {
    return (status & TERMINATE) != 0;
}

// The name of a code (low 16 bits), or null when the code has none.
const char* statusCodeName(int32_t code);

// The text form of a status: "lUmra error: Category: ... (n)  Code: ... (n)\n",
// copied into the buffer with at most size - 1 characters and always terminated
// when size is at least 1. The second argument is not used. Answers the buffer.
char* statusToText(ZvStatus status, int ignored, char* buffer, size_t size);
