#pragma once

#include <cstdint>

class CArchive;
class cQLOobarray;
class cVertArray;

// An animation motor: words and texts kept for the host, and two objects
// that the motor owns. Fields are named by their offset in the 700-byte
// stored image; in memory the two object fields are pointers, so the record
// is larger than its image.
struct TemporalMotorRecord {
    int32_t words0[8] = {};    // image 0 to 28
    cQLOobarray* objects = {}; // image 32: owned, null allowed
    int32_t words36[2] = {};   // image 36, 40
    cVertArray* vertices = {}; // image 44: owned, null allowed
    int32_t words48[12] = {};  // image 48 to 92
    char text96[300] = {};     // image 96, NUL-terminated
    char text396[300] = {};    // image 396, NUL-terminated
    int32_t word696 = 0;       // image 696
};

// The size of the stored image and of the images that older versions wrote.
constexpr int kMotorImageSize = 700;
constexpr int kMotorImageSizeV1 = 56;
constexpr int kMotorImageSizeV2 = 76;
constexpr int kMotorImageSizeV3 = 300;

// Writes the 700-byte image field by field, with 32-bit zero words in place
// of the two pointers.
void WriteMotorImage(CArchive& ar, const TemporalMotorRecord& record);
// Reads the image of a version (1 to 4) into the record's words and texts,
// moving older layouts to their present places; the two pointers are not
// touched. Another version raises the archive exception.
void ReadMotorImage(CArchive& ar, TemporalMotorRecord& record, int32_t version);
