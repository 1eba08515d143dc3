// Materials: colour, factors, surface flags and an attached texture.
#include "platform/rwl/material.h"
#include "platform/rwl/bmp_reader.h"
#include "platform/rwl/test_support.h"

#include <memory>
#include <string>

extern "C" {

RwlMaterial* rwlCreateMaterial(void) {
    rwl::logCall("rwlCreateMaterial()");
    if (rwl::shouldFail("rwlCreateMaterial")) return nullptr;
    return new RwlMaterialRec;
}

void rwlDestroyMaterial(RwlMaterial* material) {
    rwl::logCall("rwlDestroyMaterial()");
    std::unique_ptr<RwlMaterialRec> owned(material);
}

int rwlMaterialSetColor(RwlMaterial* material, float red, float green, float blue) {
    rwl::logCall("rwlMaterialSetColor(" + std::to_string(red) + "," + std::to_string(green) + "," +
                 std::to_string(blue) + ")");
    if (!material) return 0;
    material->color = {red, green, blue};
    return 1;
}

int rwlMaterialSetOpacity(RwlMaterial* material, float opacity) {
    rwl::logCall("rwlMaterialSetOpacity(" + std::to_string(opacity) + ")");
    if (!material) return 0;
    material->opacity = opacity;
    return 1;
}

int rwlMaterialSetFactors(RwlMaterial* material, float ambient, float diffuse, float specular) {
    rwl::logCall("rwlMaterialSetFactors(" + std::to_string(ambient) + "," +
                 std::to_string(diffuse) + "," + std::to_string(specular) + ")");
    if (!material) return 0;
    material->ambient = ambient;
    material->diffuse = diffuse;
    material->specular = specular;
    return 1;
}

int rwlMaterialSetSurfaceFlag(RwlMaterial* material, int32_t flag, int32_t on) {
    rwl::logCall("rwlMaterialSetSurfaceFlag(" + std::to_string(flag) + "," + std::to_string(on) +
                 ")");
    if (!material) return 0;
    if (on)
        material->surfaceFlags |= flag;
    else
        material->surfaceFlags &= ~flag;
    return 1;
}

int rwlMaterialSetTextureMode(RwlMaterial* material, int32_t mode) {
    rwl::logCall("rwlMaterialSetTextureMode(" + std::to_string(mode) + ")");
    if (!material) return 0;
    material->textureMode = mode;
    return 1;
}

RwlTexture* rwlReadTexture(const char* fileName) {
    rwl::logCall(std::string("rwlReadTexture(") + (fileName ? fileName : "") + ")");
    if (!fileName || rwl::shouldFail("rwlReadTexture")) return nullptr;
    auto texture = std::make_unique<RwlTextureRec>();
    if (!rwl::readBmpFile(fileName, texture->image)) return nullptr;
    return texture.release();
}

void rwlDestroyTexture(RwlTexture* texture) {
    rwl::logCall("rwlDestroyTexture()");
    std::unique_ptr<RwlTextureRec> owned(texture);
}

int rwlMaterialAttachTexture(RwlMaterial* material, RwlTexture* texture) {
    rwl::logCall("rwlMaterialAttachTexture()");
    if (!material) return 0;
    material->texture.reset(texture);
    return 1;
}

} // extern "C"
