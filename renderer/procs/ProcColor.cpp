// Colours read from description texts and asked of procedures.
#include <cstdlib>
#include <cstring>

#include "renderer/procs/Proc.h"
#include "renderer/procs/ProcList.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Reads up to max comma-separated numbers of one token [p, end) that starts
// with prefix, as a scan with "prefix%f,%f,..." would; answers the count
// (0: the token does not convert). Nothing beyond the token is read.
int scanColorToken(const char* p, const char* end, const char* prefix, float* values, int max) {
    const size_t length = std::strlen(prefix);
    if (size_t(end - p) < length || std::strncmp(p, prefix, length) != 0) return 0;
    p += length;
    int count = 0;
    while (count < max && p < end) {
        // The number must lie inside the token: copy it out bounded.
        char number[64];
        const size_t room =
            size_t(end - p) < sizeof number - 1 ? size_t(end - p) : sizeof number - 1;
        std::memcpy(number, p, room);
        number[room] = '\0';
        char* stop = nullptr;
        const float value = std::strtof(number, &stop);
        if (stop == number) break;
        values[count++] = value;
        p += stop - number;
        if (p >= end || *p != ',') break;
        ++p;
    }
    return count;
}

// Calls visit(start, end) for each blank-separated token until it answers true.
template <typename Visit> bool eachToken(const char* text, Visit visit) {
    const char* p = text;
    while (*p != '\0') {
        while (isBlank(*p))
            ++p;
        if (*p == '\0') break;
        const char* start = p;
        while (*p != '\0' && !isBlank(*p))
            ++p;
        if (visit(start, p)) return true;
    }
    return false;
}

void setWhite(float rgba[4]) {
    for (int i = 0; i < 4; ++i)
        rgba[i] = 1.0f;
}

} // namespace

// The shadow colour first, then the colour of the description.
void getDescColor(const char* text, float rgba[4]) {
    setWhite(rgba);
    if (text == nullptr) return;
    float values[8];
    int count = 0;
    const bool shadow = eachToken(text, [&](const char* start, const char* end) {
        count = scanColorToken(start, end, "shadowColor=", values, 4);
        return count > 0;
    });
    if (shadow) {
        for (int i = 0; i < count; ++i)
            rgba[i] = values[i];
        return;
    }
    const bool color = eachToken(text, [&](const char* start, const char* end) {
        count = scanColorToken(start, end, "color=", values, 8);
        return count > 0;
    });
    if (!color) return;
    // A colour pair gives its second colour (the filter colour).
    const int first = count > 4 ? 4 : 0;
    for (int i = first; i < count && i < first + 4; ++i)
        rgba[i - first] = values[i];
}

ZvStatus getProcShadowColor(const ProcListEntry* entry, float rgba[4]) {
    setWhite(rgba);
    if (entry == nullptr || entry->proc == nullptr) return 0;
    // Procedures whose getColor writes nothing leave both colours white.
    float colors[8];
    for (float& c : colors)
        c = 1.0f;
    Proc* proc = entry->proc;
    if (proc->ops.getColor == nullptr) return 0;
    const ZvStatus status = proc->ops.getColor(proc, colors, PROC_COLOR_SHADOW);
    if (status != 0) return status;
    rgba[0] = colors[4];
    rgba[1] = colors[5];
    rgba[2] = colors[6];
    rgba[3] = colors[3];
    return 0;
}

ZvStatus getLineColorBytes(Proc* proc, uint8_t bytes[4]) {
    if (proc == nullptr) return FAILURE;
    float colors[8];
    for (float& c : colors)
        c = 1.0f;
    if (proc->ops.getColor != nullptr) {
        const ZvStatus status = proc->ops.getColor(proc, colors, PROC_COLOR_LINE);
        if (status != 0) return status;
    }
    for (int i = 0; i < 4; ++i) {
        const float c = colors[i];
        bytes[i] = c <= 0.0f || c != c ? 0 : c >= 1.0f ? 255 : static_cast<uint8_t>(c * 255.0f);
    }
    return 0;
}
