/*
 * Streams the record in one field order that writer and reader must share: nine 4-byte numbers,
 * then the whole 300-byte name, NUL or not.
 */
#include "scene/SurfaceRecord.h"

#include <cstring>

#include "platform/classlib/CArchive.h"
#include "platform/classlib/CException.h"

std::string SurfaceRecord::GetTextureName() const {
    return std::string(textureName, strnlen(textureName, kNameSize));
}

CArchive& operator<<(CArchive& ar, const SurfaceRecord& s) {
    ar << s.red << s.green << s.blue << s.opacity << s.ambient << s.diffuse << s.specular
       << s.textureMode << s.surfaceFlag;
    ar.Write(s.textureName, SurfaceRecord::kNameSize);
    return ar;
}

CArchive& operator>>(CArchive& ar, SurfaceRecord& s) {
    // Reading into a local first leaves the caller's record untouched when the archive ends early
    // and the exception is thrown.
    SurfaceRecord read;
    ar >> read.red >> read.green >> read.blue >> read.opacity >> read.ambient >> read.diffuse >>
        read.specular >> read.textureMode >> read.surfaceFlag;
    if (ar.Read(read.textureName, SurfaceRecord::kNameSize) != SurfaceRecord::kNameSize)
        CArchiveException::Throw(CArchiveException::endOfFile);
    s = read;
    return ar;
}
