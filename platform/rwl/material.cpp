// Materials: colour, factors, surface flags and an attached texture.
#include "platform/rwl/material.h"

#include <memory>
#include <string>

#include "platform/rwl/bmp_reader.h"
#include "platform/rwl/test_support.h"

extern "C" {

// Creates materials and textures and stores the surface settings, which are kept as given without
// clamping. A texture read from a file belongs to the caller until it is attached, and from then
// on to the material.
RwlMaterial* rwlCreateMaterial(void) {
    rwl::logCall("rwlCreateMaterial()");
    if (rwl::shouldFail("rwlCreateMaterial")) return nullptr;
    return new RwlMaterialRec;
}

void rwlDestroyMaterial(RwlMaterial* material) {
    rwl::logCall("rwlDestroyMaterial()");
    // Deleting the material also deletes its attached texture, so any handle the caller kept to
    // that texture is dead afterwards.
    std::unique_ptr<RwlMaterialRec> owned(material);
}

int rwlMaterialSetColor(RwlMaterial* material, float red, float green, float blue) {
    rwl::logCallArgs("rwlMaterialSetColor", red, green, blue);
    if (!material) return 0;
    material->color = {red, green, blue};
    return 1;
}

int rwlMaterialSetOpacity(RwlMaterial* material, float opacity) {
    rwl::logCallArgs("rwlMaterialSetOpacity", opacity);
    if (!material) return 0;
    material->opacity = opacity;
    return 1;
}

int rwlMaterialSetFactors(RwlMaterial* material, float ambient, float diffuse, float specular) {
    rwl::logCallArgs("rwlMaterialSetFactors", ambient, diffuse, specular);
    if (!material) return 0;
    material->ambient = ambient;
    material->diffuse = diffuse;
    material->specular = specular;
    return 1;
}

int rwlMaterialSetSurfaceFlag(RwlMaterial* material, int32_t flag, int32_t on) {
    rwl::logCallArgs("rwlMaterialSetSurfaceFlag", flag, on);
    if (!material) return 0;
    // The flag may carry several bits, and the others are left alone: setting 4 on 1 gives 5, and
    // clearing 4 gives 1 again.
    if (on)
        material->surfaceFlags |= flag;
    else
        material->surfaceFlags &= ~flag;
    return 1;
}

int rwlMaterialSetTextureMode(RwlMaterial* material, int32_t mode) {
    rwl::logCallArgs("rwlMaterialSetTextureMode", mode);
    if (!material) return 0;
    material->textureMode = mode;
    return 1;
}

RwlTexture* rwlReadTexture(const char* fileName) {
    rwl::logCallArgs("rwlReadTexture", fileName);
    if (!fileName || rwl::shouldFail("rwlReadTexture")) return nullptr;
    auto texture = std::make_unique<RwlTextureRec>();
    // When the read fails, the half-made texture is freed by its unique_ptr on return.
    if (!rwl::readBmpFile(fileName, texture->image)) return nullptr;
    return texture.release();
}

// Meant for textures that are not attached; an attached one is deleted by its material.
void rwlDestroyTexture(RwlTexture* texture) {
    rwl::logCall("rwlDestroyTexture()");
    std::unique_ptr<RwlTextureRec> owned(texture);
}

int rwlMaterialAttachTexture(RwlMaterial* material, RwlTexture* texture) {
    rwl::logCall("rwlMaterialAttachTexture()");
    if (!material) return 0;
    // Takes ownership and deletes the texture held before; null just removes it. The texture must
    // not already be attached, to this material or another, or it would be deleted twice.
    material->texture.reset(texture);
    return 1;
}

} // extern "C"
