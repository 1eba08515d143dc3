// The packet reader: delivers the packets of a stream in order, following
// include packets into the named streams and leaving out the packets its
// filter does not select. Payloads are delivered in the writer's byte order
// (least significant byte first) whichever order the stream has: the 2- and
// 4-byte fields of each known kind are swapped back. Every length and count
// is checked against the bytes left before it is used; packets of unknown
// kinds are skipped by their length.
//
// Include packets are followed, not delivered: the name is opened as given,
// then under "PACPATH/". At most 16 includes may be open at once, and a
// stream may not include one that is already open (it would never end).
#pragma once

#include <cstdint>

#include "renderer/scanline/Packet.h"
#include "renderer/system/ZvStatus.h"

struct PacketReader;

// A reader over size bytes (kept by the caller while the reader lives), or
// over a whole file; the filter text as parsePacketFilter reads it. Failures
// carry PACKET_ERROR: NO_MEMORY, OPEN_ERROR, READ_ERROR or the filter's status.
ZvStatus openPacketReader(PacketReader** reader, const unsigned char* bytes, int32_t size,
                          const char* filter);
ZvStatus openPacketFile(PacketReader** reader, const char* path, const char* filter);
void closePacketReader(PacketReader* reader);

// The next selected packet: its header (in host values) and its payload
// (header->length bytes, valid until the next call). PAC_PARSE_EOF at the
// end of the outermost stream. Errors, each with PACKET_ERROR: BAD_MAGIC,
// UNSUPPORTED_FLOAT_FMT, UNSUPPORTED_PAC_FMT (also for a length that is not a
// multiple of 4), PAC_PARSE_PREM_EOF for a header, payload or inner field cut
// short, UNSUPPORTED_PRIMITIVE_PAC for a mesh index outside its vertices,
// OPEN_ERROR for an include that cannot be opened and NOT_SUPPORTED for one
// nested too deep or already open. After an error the reader stays at it.
ZvStatus nextPacket(PacketReader* reader, PacketHeader* header, const unsigned char** payload);

// The include depth of the packet last delivered (0 for the outermost stream).
int32_t packetDepth(const PacketReader* reader);

constexpr int32_t PACKET_MAX_INCLUDES = 16;
