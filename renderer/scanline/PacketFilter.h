// Which packets a reader delivers, from a text of key=value pairs: the keys
// "type" (or "T") for the kind word and "value" (or "V") for the value word,
// each value a decimal, 0x-hexadecimal or 0-octal number optionally followed
// by a slash and a mask ("type=128", "type=0x100000/0x300000"). A packet is
// selected when every pair holds, (word & mask) == (number & mask), the mask
// being all ones when none is given. A leading ^ inverts the selection, "-"
// selects nothing, and an empty or null text everything. Pairs are separated
// by blanks or commas.
#pragma once

#include <cstdint>

#include "renderer/system/ZvStatus.h"

struct PacketFilter {
    bool none;    // "-"
    bool invert;  // leading ^
    bool hasType; // a type pair was given
    uint32_t type;
    uint32_t typeMask;
    bool hasValue;
    uint32_t value;
    uint32_t valueMask;
};

// PACKET_ERROR with PAC_PARSE_TOO_FEW_ARGS for a key without '=' or a number,
// PAC_PARSE_ILLEGAL_DIGIT for a bad digit or an unknown key.
ZvStatus parsePacketFilter(const char* text, PacketFilter* filter);

bool packetSelected(const PacketFilter* filter, uint32_t kind, uint32_t value);
