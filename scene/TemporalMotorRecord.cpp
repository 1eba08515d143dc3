/*
 * Stores a motor as a 700-byte image and reads back that image or one of three older layouts. On
 * reading, the version gives the byte count, Upgrade moves the old bytes into a zeroed image of
 * the present size, and the fields are then taken from their present offsets. Words that an old
 * layout lacks therefore come out as zero.
 */
#include "scene/TemporalMotorRecord.h"

#include <cstring>
#include <vector>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"

namespace {
// One 32-bit word moved from an older image to the present one.
struct WordMove {
    // Both are byte offsets: {16, 8} takes the old word at byte 8 to byte 16, which is read as
    // words0[4].
    int to, from;
};
// The old words at 16, 20 and 32 have no entry and are dropped; nothing is moved to 32 or 44, the
// places of the pointers.
constexpr WordMove kVersion1[] = {{0, 0},   {4, 4},   {16, 8},  {20, 12}, {36, 24}, {40, 28},
                                  {48, 36}, {52, 40}, {56, 44}, {60, 48}, {64, 52}};
constexpr WordMove kVersion2[] = {{0, 0},   {4, 4},   {8, 8},   {16, 12}, {20, 16}, {24, 20},
                                  {28, 24}, {36, 32}, {40, 36}, {48, 44}, {52, 48}, {56, 52},
                                  {60, 56}, {64, 60}, {68, 64}, {72, 68}, {76, 72}};
// Version 3 kept the words at the present offsets and texts of 100 bytes.
constexpr int kV3TextSize = 100;
// The old texts lie back to back: 96 + 100 = 196, and 196 + 100 = 296 for the last word.
constexpr int kV3Text2 = 196;
constexpr int kV3LastWord = 296;

int32_t WordAt(const uint8_t* image, int offset) {
    uint32_t v = 0;
    // Starting from the highest byte leaves image[offset] lowest, which is little-endian order.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | image[offset + i];
    return static_cast<int32_t>(v);
}
void CopyWord(uint8_t* to, int toOffset, const uint8_t* from, int fromOffset) {
    std::memcpy(to + toOffset, from + fromOffset, 4);
}
void CopyWords(int32_t* words, int count, const uint8_t* image, int offset) {
    for (int i = 0; i < count; ++i)
        words[i] = WordAt(image, offset + 4 * i);
}
// The present 700-byte image of what an older version stored.
void Upgrade(const std::vector<uint8_t>& old, int32_t version, uint8_t* image) {
    switch (version) {
    case 1:
        for (const WordMove& m : kVersion1)
            CopyWord(image, m.to, old.data(), m.from);
        break;
    case 2:
        for (const WordMove& m : kVersion2)
            CopyWord(image, m.to, old.data(), m.from);
        break;
    case 3:
        std::memcpy(image, old.data(), 96);
        std::memset(image + 32, 0, 4);
        std::memset(image + 44, 0, 4);
        std::memcpy(image + 96, old.data() + 96, kV3TextSize);
        // The second text moves from 196 to 396. The 200 bytes behind each old text stay zero from
        // the caller's initialised image, which ends even a text that fills all its 100 bytes.
        std::memcpy(image + 396, old.data() + kV3Text2, kV3TextSize);
        CopyWord(image, 696, old.data(), kV3LastWord);
        break;
    default:
        std::memcpy(image, old.data(), kMotorImageSize);
        break;
    }
}
} // namespace

// Stored image
void WriteMotorImage(CArchive& ar, const TemporalMotorRecord& r) {
    const int32_t noPointer = 0;
    // The order of these writes is the layout: 32 + 4 + 8 + 4 + 48 + 300 + 300 + 4 = 700 bytes.
    for (const int32_t w : r.words0)
        ar << w;
    ar << noPointer;
    for (const int32_t w : r.words36)
        ar << w;
    ar << noPointer;
    for (const int32_t w : r.words48)
        ar << w;
    ar.Write(r.text96, sizeof r.text96);
    ar.Write(r.text396, sizeof r.text396);
    ar << r.word696;
}

void ReadMotorImage(CArchive& ar, TemporalMotorRecord& r, int32_t version) {
    int size = 0;
    switch (version) {
    case 1:
        size = kMotorImageSizeV1;
        break;
    case 2:
        size = kMotorImageSizeV2;
        break;
    case 3:
        size = kMotorImageSizeV3;
        break;
    case 4:
        size = kMotorImageSize;
        break;
    default:
        CArchiveException::Throw(CArchiveException::badSchema);
    }
    std::vector<uint8_t> old(static_cast<size_t>(size));
    ar.ReadExact(old.data(), static_cast<unsigned>(size));
    uint8_t image[kMotorImageSize] = {};
    Upgrade(old, version, image);
    CopyWords(r.words0, 8, image, 0);
    CopyWords(r.words36, 2, image, 36);
    CopyWords(r.words48, 12, image, 48);
    std::memcpy(r.text96, image + 96, sizeof r.text96);
    std::memcpy(r.text396, image + 396, sizeof r.text396);
    r.word696 = WordAt(image, 696);
}
