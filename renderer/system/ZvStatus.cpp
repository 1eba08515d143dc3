// Names of the status codes and the text form of a status word.
#include "renderer/system/ZvStatus.h"

#include <cstdio>
#include <cstring>

namespace {

// One named code.
struct CodeName {
    // Either a plain code, matched by equality in kCodeNames, or a single category bit in its
    // place in the status word, tested as a mask in kCategoryNames.
    int32_t code;
    // Points at a string literal, so a name handed out by statusCodeName stays valid for the whole
    // run and must not be freed.
    const char* name;
};

// Every code with its name, in ascending order.
const CodeName kCodeNames[] = {
    {FAILURE, "FAILURE"},
    {NOT_SUPPORTED, "NOT_SUPPORTED"},
    {INFO_MISSING, "INFO_MISSING"},
    {NO_MEMORY, "NO_MEMORY"},
    {INVALID_ARGUMENT, "INVALID_ARGUMENT"},
    {STUBBED_OUT, "STUBBED_OUT"},
    {NO_SPANS, "NO_SPANS"},
    {NO_EDGE_TRACKERS, "NO_EDGE_TRACKERS"},
    {NO_YSORT_ELEMENTS, "NO_YSORT_ELEMENTS"},
    {NO_PASSIVE_EDGES, "NO_PASSIVE_EDGES"},
    {NO_INSTANCE_MARKERS, "NO_INSTANCE_MARKERS"},
    {NO_YSORT_MARKERS, "NO_YSORT_MARKERS"},
    {REDEFINED_GEOMETRY, "REDEFINED_GEOMETRY"},
    {BAD_BUCKET, "BAD_BUCKET"},
    {EDGE_MISMATCH, "EDGE_MISMATCH"},
    {UNKNOWN_SHADER, "UNKNOWN_SHADER"},
    {NONZERO_REF, "NONZERO_REF"},
    {BAD_NUM_VARS, "BAD_NUM_VARS"},
    {DEGENERATE_GEOMETRY, "DEGENERATE_GEOMETRY"},
    {NON_PLANAR_GEOMETRY, "NON_PLANAR_GEOMETRY"},
    {SURFACE_NORMALS_REQUIRED, "SURFACE_NORMALS_REQUIRED"},
    {OPEN_ERROR, "OPEN_ERROR"},
    {CREATE_ERROR, "CREATE_ERROR"},
    {WRITE_ERROR, "WRITE_ERROR"},
    {READ_ERROR, "READ_ERROR"},
    {CLOSE_ERROR, "CLOSE_ERROR"},
    {UNLINK_ERROR, "UNLINK_ERROR"},
    {SEEK_ERROR, "SEEK_ERROR"},
    {BAD_BUFSIZE, "BAD_BUFSIZE"},
    {READ_ONLY_FIELD, "READ_ONLY_FIELD"},
    {NO_INTRINSIC_COLOR, "NO_INTRINSIC_COLOR"},
    {LINK_FAILURE, "LINK_FAILURE"},
    {BAD_ATTR_OFFSET, "BAD_ATTR_OFFSET"},
    {MISSING_ATTR_LIST, "MISSING_ATTR_LIST"},
    {NULL_DESCRIPTOR, "NULL_DESCRIPTOR"},
    {RETURN_TYPE_MISMATCH, "RETURN_TYPE_MISMATCH"},
    {LIGHT_HAS_NO_DIRECTION, "LIGHT_HAS_NO_DIRECTION"},
    {INVALID_VECTOR, "INVALID_VECTOR"},
    {INVALID_PROC_FLAG, "INVALID_PROC_FLAG"},
    {INSUFFICIENT_EXTRAS, "INSUFFICIENT_EXTRAS"},
    {INVALID_GLOBAL_AFTER, "INVALID_GLOBAL_AFTER"},
    {INVALID_GLOBAL_ENVIRONMENT, "INVALID_GLOBAL_ENVIRONMENT"},
    {CALLBACK_UNDEFINED, "CALLBACK_UNDEFINED"},
    {CALLBACK_MISSING, "CALLBACK_MISSING"},
    {ROOT_EXTENT_REQUIRED, "ROOT_EXTENT_REQUIRED"},
    {DMAP_MAPPING_ERROR, "DMAP_MAPPING_ERROR"},
    {MATCH_PARSE_ERROR, "MATCH_PARSE_ERROR"},
    {BAD_MAGIC, "BAD_MAGIC"},
    {UNSUPPORTED_FLOAT_FMT, "UNSUPPORTED_FLOAT_FMT"},
    {UNSUPPORTED_PAC_FMT, "UNSUPPORTED_PAC_FMT"},
    {PAC_PARSE_PREM_EOF, "PAC_PARSE_PREM_EOF"},
    {PAC_PARSE_EOF, "PAC_PARSE_EOF"},
    {PAC_PARSE_TOO_FEW_ARGS, "PAC_PARSE_TOO_FEW_ARGS"},
    {PAC_PARSE_ILLEGAL_DIGIT, "PAC_PARSE_ILLEGAL_DIGIT"},
    {UNSUPPORTED_PRIMITIVE_PAC, "UNSUPPORTED_PRIMITIVE_PAC"},
    {NO_OPEN_WINDOW, "NO_OPEN_WINDOW"},
    {BAD_HARDWARE_CONFIG, "BAD_HARDWARE_CONFIG"},
    {INVALID_SHADOW_MAP_FILE_NAME, "INVALID_SHADOW_MAP_FILE_NAME"},
    {MISSING_MAP_DATA, "MISSING_MAP_DATA"},
    {STREAM_OPEN_FAILED, "STREAM_OPEN_FAILED"},
    {STREAM_FLUSH_FAILED, "STREAM_FLUSH_FAILED"},
    {STREAM_COPY_FAILED, "STREAM_COPY_FAILED"},
    {STREAM_FETCH_FAILED, "STREAM_FETCH_FAILED"},
    {STREAM_STORE_FAILED, "STREAM_STORE_FAILED"},
    {PRIM_UNKNOWN_TYPE, "PRIM_UNKNOWN_TYPE"},
    {PRIM_MULTIPLE_CALLS_TO_ACTIVATE, "PRIM_MULTIPLE_CALLS_TO_ACTIVATE"},
    {PRIM_BAD_PRIMITIVE, "PRIM_BAD_PRIMITIVE"},
    {UNKNOWN_BOUND_TYPE, "UNKNOWN_BOUND_TYPE"},
    {SPATIAL_SUBDIVIDE_ADD_ERROR, "SPATIAL_SUBDIVIDE_ADD_ERROR"},
    {SPATIAL_SUBDIVIDE_RAY_ERROR, "SPATIAL_SUBDIVIDE_RAY_ERROR"},
    {SPATIAL_SUBDIVIDE_TERMINATE_RAY, "SPATIAL_SUBDIVIDE_TERMINATE_RAY"},
    {SPATIAL_SUBDIVIDE_INTERSECT_FOUND, "SPATIAL_SUBDIVIDE_INTERSECT_FOUND"},
    {UNKNOWN_RAY_TYPE, "UNKNOWN_RAY_TYPE"},
    {BAD_FILTER, "BAD_FILTER"},
    {BAD_PROC_FLAGS, "BAD_PROC_FLAGS"},
    {UNKNOWN_RENDERER_TYPE, "UNKNOWN_RENDERER_TYPE"},
    {BAD_ZDIST, "BAD_ZDIST"},
    {BAD_AOVDIST, "BAD_AOVDIST"},
    {INVALID_CAMERA_UP_VECTOR, "INVALID_CAMERA_UP_VECTOR"},
    {INVALID_CAMERA_VIEW_VECTOR, "INVALID_CAMERA_VIEW_VECTOR"},
    {DATATYPE_NOT_SUPPORTED, "DATATYPE_NOT_SUPPORTED"},
    {NUM_DIMENSIONS_NOT_SUPPORTED, "NUM_DIMENSIONS_NOT_SUPPORTED"},
    {MEMORG_NOT_SUPPORTED, "MEMORG_NOT_SUPPORTED"},
    {SAMPLETYPE_NOT_SUPPORTED, "SAMPLETYPE_NOT_SUPPORTED"},
    {FORMAT_NOT_SUPPORTED, "FORMAT_NOT_SUPPORTED"},
    {CANT_DETERMINE_FORMAT, "CANT_DETERMINE_FORMAT"},
    {SEQUENTIAL_READ_ONLY, "SEQUENTIAL_READ_ONLY"},
    {SEQUENTIAL_WRITE_ONLY, "SEQUENTIAL_WRITE_ONLY"},
    {BAD_FILE, "BAD_FILE"},
    {TABLE_NOT_MIPPED, "TABLE_NOT_MIPPED"},
    {TABLES_DIFFERENT_SIZE, "TABLES_DIFFERENT_SIZE"},
    {CANT_CONVERT_DATA, "CANT_CONVERT_DATA"},
    {NEEDS_NOT_MEM_RESIDENT, "NEEDS_NOT_MEM_RESIDENT"},
    {NEEDS_MEM_RESIDENT, "NEEDS_MEM_RESIDENT"},
    {PARTIAL_SBRUN, "PARTIAL_SBRUN"},
    {INVALID_CROP_WINDOW, "INVALID_CROP_WINDOW"},
    {INVALID_FILTER_TYPE, "INVALID_FILTER_TYPE"},
    {INVALID_RAY_TRACE_FILTER_TYPE, "INVALID_RAY_TRACE_FILTER_TYPE"},
    {OPEN_DUMP_FILE_ERROR, "OPEN_DUMP_FILE_ERROR"},
    {ET_ERROR_STR_LEN, "ET_ERROR_STR_LEN"},
};

// Category bits in ascending bit order with their names.
const CodeName kCategoryNames[] = {
    {RENDER_ERROR, "RENDER_ERROR"},     {ATTR_ERROR, "ATTR_ERROR"},
    {LIGHT_ERROR, "LIGHT_ERROR"},       {TABLE_ERROR, "TABLE_ERROR"},
    {GEOM_ERROR, "GEOM_ERROR"},         {SHADOW_ERROR, "SHADOW_ERROR"},
    {PACKET_ERROR, "PACKET_ERROR"},     {PRIMITIVE_ERROR, "PRIMITIVE_ERROR"},
    {USER_DEF_ERROR, "USER_DEF_ERROR"}, {ERROR_CALLBACK_ABORT, "ERROR_CALLBACK_ABORT"},
    {TERMINATE, "TERMINATE"},
};

} // namespace

// Code lookup: the table is small, a linear search is enough for error texts.
const char* statusCodeName(int32_t code) {
    // The comparison is with the whole value, so category bits have to be masked off first: 103
    // finds READ_ERROR, but 0x80067, the same code with TABLE_ERROR added, finds nothing.
    for (const CodeName& entry : kCodeNames) {
        if (entry.code == code) return entry.name;
    }
    // Success (0) and the 0xFFFF left from ZV_ABORT have no entry and end here, so callers must be
    // ready for null before printing.
    return nullptr;
}

// Text form: the category names joined by "|" in bit order, then the code.
char* statusToText(ZvStatus status, int /*ignored*/, char* buffer, size_t size) {
    // Sized for the worst case, a status such as ZV_ABORT with every category bit set: the eleven
    // names take 136 characters, the ten separators 10 and the terminator 1, 147 in all. A new or
    // longer category name needs a larger array, or the list is cut short.
    char categories[148];
    categories[0] = '\0';
    size_t used = 0;
    for (const CodeName& entry : kCategoryNames) {
        if ((status & entry.code) == 0) continue;
        // While used is 0 no separator is written, so "|" appears between names and not in front
        // of the first.
        const int n = std::snprintf(categories + used, sizeof categories - used, "%s%s",
                                    used == 0 ? "" : "|", entry.name);
        // snprintf answers the length the full text would have had, even when it was cut, and a
        // negative value on failure, which must not be added to the unsigned count.
        if (n > 0) used += static_cast<size_t>(n);
        // Keeps used on the terminator after a cut; otherwise sizeof categories - used would wrap
        // to a huge size on the next pass and the write would start past the array.
        if (used >= sizeof categories) used = sizeof categories - 1;
    }
    // Reached when no named bit is set, as for status 0 or for a high half holding just an unnamed
    // bit such as 0x2000000, which then shows as UNKNOWN (512).
    if (used == 0) std::strcpy(categories, "UNKNOWN");

    // The mask is applied unsigned, so a negative status gives a code from 0 to 65535: ZV_ABORT
    // gives 65535, printed as UNKNOWN (65535).
    const uint32_t code = static_cast<uint32_t>(status) & 0xFFFFu;
    const char* codeName = statusCodeName(static_cast<int32_t>(code));
    char line[280];
    // For example 0x80067 gives "Category: TABLE_ERROR (8)  Code: READ_ERROR (103)". The category
    // number is the signed high half, so ZV_ABORT shows -1 there. With all categories and the
    // longest code name the line still stays below 280 characters.
    std::snprintf(line, sizeof line, "lUmra error: Category: %s (%d)  Code: %s (%u)\n", categories,
                  static_cast<int>(status >> 16), codeName ? codeName : "UNKNOWN", code);

    // The size test also protects size - 1, which would wrap around for a size of 0.
    if (buffer != nullptr && size > 0) {
        // strncpy fills the unused rest with zeros, so the caller's buffer must really hold size
        // bytes even for a short text. It adds no terminator when the line is cut, hence the store
        // that follows.
        std::strncpy(buffer, line, size - 1);
        buffer[size - 1] = '\0';
    }
    // Handed back even when nothing was written: a null buffer gives null, and with size 0 the
    // contents are untouched and may lack a terminator.
    return buffer;
}
