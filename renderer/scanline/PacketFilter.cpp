// Packet filters.
#include "renderer/scanline/PacketFilter.h"

#include <cstring>

namespace {

// The terminating NUL is not a blank, so the loops that skip blanks stop at the end of the text
// without a test of their own.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r';
}

// A number at *at (advanced past it); false when there is none or it holds a
// bad digit or overflows 32 bits.
ZvStatus parseNumber(const char*& at, uint32_t* out) {
    const char* p = at;
    uint32_t base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == '0' && p[1] >= '0' && p[1] <= '9') {
        // The octal branch needs a second digit, so a lone "0" stays decimal and reads as zero,
        // while "017" gives 15.
        base = 8;
        ++p;
    }
    // Also catches a bare "0x" and the empty mask of "type=1/", since the prefix and the slash are
    // already behind p here.
    if (*p == '\0' || isBlank(*p) || *p == '/') return PACKET_ERROR | PAC_PARSE_TOO_FEW_ARGS;
    uint64_t v = 0;
    for (; *p != '\0' && !isBlank(*p) && *p != '/'; ++p) {
        uint32_t d = 0;
        if (*p >= '0' && *p <= '9')
            d = uint32_t(*p - '0');
        else if (*p >= 'a' && *p <= 'f')
            d = uint32_t(*p - 'a' + 10);
        else if (*p >= 'A' && *p <= 'F')
            d = uint32_t(*p - 'A' + 10);
        else
            return PACKET_ERROR | PAC_PARSE_ILLEGAL_DIGIT;
        if (d >= base) return PACKET_ERROR | PAC_PARSE_ILLEGAL_DIGIT;
        v = v * base + d;
        // Testing after every digit keeps v within 32 bits before the next multiplication by at
        // most 16, so the 64-bit value cannot wrap.
        if (v > 0xFFFFFFFFu) return PACKET_ERROR | PAC_PARSE_ILLEGAL_DIGIT;
    }
    *out = static_cast<uint32_t>(v);
    // The caller's position moves only on success; on an error it still points at the start of the
    // number.
    at = p;
    return 0;
}

} // namespace

ZvStatus parsePacketFilter(const char* text, PacketFilter* f) {
    *f = PacketFilter{};
    f->typeMask = f->valueMask = 0xFFFFFFFFu;
    if (text == nullptr) return 0;
    const char* p = text;
    while (isBlank(*p))
        ++p;
    // The dash counts only when it stands alone: "-type=1" goes on to the pair loop and fails
    // there as an unknown key.
    if (*p == '-' && (p[1] == '\0' || isBlank(p[1]))) {
        f->none = true;
        return 0;
    }
    if (*p == '^') {
        f->invert = true;
        ++p;
    }
    // Each turn reads one pair. A repeated key overwrites the earlier number and mask, so at most
    // one type and one value condition remain.
    for (;;) {
        while (isBlank(*p))
            ++p;
        if (*p == '\0') return 0;
        const char* key = p;
        while (*p != '\0' && *p != '=' && !isBlank(*p))
            ++p;
        const auto keyLength = static_cast<size_t>(p - key);
        if (*p != '=') return PACKET_ERROR | PAC_PARSE_TOO_FEW_ARGS;
        ++p;
        bool isType = false;
        if ((keyLength == 4 && std::strncmp(key, "type", 4) == 0) ||
            (keyLength == 1 && *key == 'T'))
            isType = true;
        else if (!((keyLength == 5 && std::strncmp(key, "value", 5) == 0) ||
                   (keyLength == 1 && *key == 'V')))
            return PACKET_ERROR | PAC_PARSE_ILLEGAL_DIGIT;
        uint32_t number = 0;
        uint32_t mask = 0xFFFFFFFFu;
        ZvStatus status = parseNumber(p, &number);
        if (status == 0 && *p == '/') {
            ++p;
            status = parseNumber(p, &mask);
        }
        if (status != 0) return status;
        if (isType) {
            f->hasType = true;
            f->type = number;
            f->typeMask = mask;
        } else {
            f->hasValue = true;
            f->value = number;
            f->valueMask = mask;
        }
    }
}

// The masked comparison ignores bits outside the mask: with "type=0x100000/0x300000", kind
// 0x200000 gives 0x200000 against 0x100000 and fails. Without pairs match stays true, so a lone
// "^" selects nothing.
bool packetSelected(const PacketFilter* f, uint32_t kind, uint32_t value) {
    if (f->none) return false;
    bool match = true;
    if (f->hasType && (kind & f->typeMask) != (f->type & f->typeMask)) match = false;
    if (f->hasValue && (value & f->valueMask) != (f->value & f->valueMask)) match = false;
    return match != f->invert;
}
