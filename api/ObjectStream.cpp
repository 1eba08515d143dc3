// Writing, measuring and reading object streams.
#include "api/ObjectStream.h"

#include <memory>
#include <vector>

#include "core/cQLOException.h"
#include "core/cQLOobj.h"
#include "platform/classlib/CArchive.h"
#include "platform/classlib/CFile.h"
#include "platform/classlib/CMemFile.h"
#include "platform/classlib/CObArray.h"

namespace {
// Saves one object by wrapping it in an array behind a fixed header, and loads it by reversing
// those steps. Saving and measuring share WriteWrapped, so the measured archive holds the same
// content that a save puts after the header. Each path closes its archive before relying on the
// file's length or position.
void WriteHeader(CArchive& ar) {
    uint8_t header[kObjectStreamHeaderSize] = {};
    // Shifting puts the low byte first on any machine: version 100 is stored as the bytes 100, 0,
    // 0, 0.
    for (unsigned i = 0; i < 4; ++i)
        header[i] = static_cast<uint8_t>(static_cast<uint32_t>(kObjectStreamVersion) >> (8 * i));
    ar.Write(header, sizeof header);
}

void WriteWrapped(CArchive& ar, cQLOobj& object) {
    CObArray wrapper;
    wrapper.Add(&object);
    ar.WriteObject(&wrapper);
}
} // namespace

void WriteObjectStream(CFile& file, cQLOobj& object, int bufferSize) {
    CArchive ar(&file, CArchive::store, bufferSize);
    WriteHeader(ar);
    WriteWrapped(ar, object);
    ar.Close();
    file.Flush();
}

uint32_t ObjectArchiveLength(cQLOobj& object) {
    CMemFile scratch(1024);
    CArchive ar(&scratch, CArchive::store, 512);
    WriteWrapped(ar, object);
    // Must come before GetLength, which would miss bytes still waiting in the archive's buffer.
    ar.Close();
    return static_cast<uint32_t>(scratch.GetLength());
}

cQLOobj* ReadObjectStream(CFile& file, int bufferSize) {
    CArchive ar(&file, CArchive::load, bufferSize);
    uint8_t header[kObjectStreamHeaderSize];
    ar.ReadExact(header, sizeof header);
    const uint32_t version = static_cast<uint32_t>(header[0]) | (header[1] << 8) |
                             (header[2] << 16) | (static_cast<uint32_t>(header[3]) << 24);
    if (version != static_cast<uint32_t>(kObjectStreamVersion)) ThrowException();

    std::unique_ptr<CObArray> wrapper(
        static_cast<CObArray*>(ar.ReadObject(RUNTIME_CLASS(CObArray))));
    // The array hands its elements on: each is ours to delete from here.
    std::vector<std::unique_ptr<CObject>> elements;
    if (wrapper) {
        // With room reserved, emplace_back cannot fail while growing and lose a pointer that
        // nothing owns yet.
        elements.reserve(static_cast<size_t>(wrapper->GetSize()));
        for (int i = 0; i < wrapper->GetSize(); ++i)
            elements.emplace_back(wrapper->GetAt(i));
    }
    ar.Close(); // gives the bytes read ahead back to the file
    // Checked once elements owns everything read, so a refusal deletes it all.
    if (elements.empty() || !elements[0] || !elements[0]->IsKindOf(RUNTIME_CLASS(cQLOobj)))
        ThrowException();
    return static_cast<cQLOobj*>(elements[0].release());
}
