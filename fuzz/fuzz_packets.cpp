// Packet bytes and a filter text through the packet reader: the first byte
// gives the filter's length (at most what follows), then the filter text,
// then the packet stream. Every packet is read to the end or to the first
// error, and every counted byte comes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "renderer/scanline/PacketReader.h"
#include "renderer/system/ZbMemory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t filterLength = data[0] < size - 1 ? data[0] : size - 1;
    const std::string filter(reinterpret_cast<const char*>(data + 1), filterLength);
    const unsigned char* bytes = data + 1 + filterLength;
    const auto length = static_cast<int32_t>(size - 1 - filterLength);
    const int32_t start = bytesCurr();
    PacketReader* reader = nullptr;
    if (openPacketReader(&reader, bytes, length, filter.c_str()) == 0) {
        PacketHeader header{};
        const unsigned char* payload = nullptr;
        uint32_t sum = 0;
        while (nextPacket(reader, &header, &payload) == 0)
            for (uint32_t i = 0; i < header.length; ++i)
                sum += payload[i];
        if (sum == 0xFFFFFFFFu) std::abort(); // keeps the payload reads
        closePacketReader(reader);
    }
    if (bytesCurr() != start) std::abort();
    return 0;
}
