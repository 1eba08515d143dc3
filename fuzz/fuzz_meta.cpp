// Arbitrary bytes converted as a metafile into a metafile part: through the
// layer, which makes a metafile only of sound records, and straight into the
// player record by record, so that the player's own field checks are tried
// on records the layer would have refused.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "geometry/MetaPlayer.h"
#include "geometry/cMeta.h"
#include "platform/classlib/TryScope.h"
#include "platform/win32/win32_metafile.h"
#include "quilo20.h"
#include "scene/cGroup.h"
#include "scene/cScene.h"

namespace {

uint32_t word(const uint8_t* data, size_t at) {
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
           uint32_t(data[at + 3]) << 24;
}

void convert(const uint8_t* data, size_t size, cScene& scene) {
    HENHMETAFILE metafile = SetEnhMetaFileBits(static_cast<UINT>(size), data);
    if (!metafile) return;
    MetaCreateRecord record{};
    record.flags = kMetaFromMetafile;
    record.object = reinterpret_cast<void*>(static_cast<uintptr_t>(metafile));
    record.u.scene = &scene;
    std::unique_ptr<cMeta> meta;
    CExceptionPtr failed = TryScope([&] { meta = std::make_unique<cMeta>(record); });
    if (failed) DeleteEnhMetaFile(metafile); // still ours
}

void play(const uint8_t* data, size_t size, cScene& scene) {
    cGroup root(1);
    MetaPlayer player(&scene, &root, 20, 0);
    CExceptionPtr failed = TryScope([&] {
        for (size_t at = 0; size - at >= 8 && !player.AtShapeLimit();) {
            const uint32_t length = word(data, at + 4);
            if (length < 8 || length > size - at) break;
            player.PlayRecord(data + at, length);
            at += length;
        }
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cScene scene(1);
    convert(data, size, scene);
    play(data, size, scene);
    return 0;
}
