// One playing of a metafile: the records in order turn into shapes under a
// root group. Fills, rectangles, ellipses and pies become extrusions in the
// selected brush's colour, text becomes glyphs in the text colour, each shape
// in a group of its own under the root.
//
// Invariant: the state stack holds at least one state and the current one is
// at the depth; the shape count is the number of groups added to the root.
// Every field a record is read by lies inside that record: a record whose
// counts or offsets say otherwise raises the model's exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/MetaDCState.h"
#include "geometry/MetaObjectTable.h"

class cExtrusion;
class cGroup;
class cScene;

constexpr int kMetaDefaultShapeLimit = 35;

class MetaPlayer {
  public:
    // The root group stays the caller's. The shape limit is the header's
    // record count, 35 when it is 0.
    MetaPlayer(cScene* scene, cGroup* root, int handles, uint32_t records);
    MetaPlayer(const MetaPlayer&) = delete;
    MetaPlayer& operator=(const MetaPlayer&) = delete;

    // Plays one whole record (its type and size words included); an unlisted
    // type is passed over.
    void PlayRecord(const uint8_t* record, size_t size);
    bool AtShapeLimit() const { return m_nShapes >= m_nShapeLimit; }

    const MetaDCState& State() const { return m_states[m_depth]; }
    size_t Depth() const { return m_depth; }
    MetaObjectTable& Table() { return m_table; }
    int ShapeCount() const { return m_nShapes; }
    int ShapeLimit() const { return m_nShapeLimit; }

  private:
    struct Point {
        float x, y;
    };
    MetaDCState& Current() { return m_states[m_depth]; }
    Point Map(float x, float y) const;
    int32_t BrushMaterial() const;
    void AddExtrusion(cExtrusion* extrusion);
    // Polygons of 32-bit (8-byte) or 16-bit (4-byte) points.
    void AddPolygons(const uint8_t* r, size_t size, bool poly, size_t pointSize);
    void AddRectangle(const uint8_t* r, size_t size);
    void AddEllipse(const uint8_t* r, size_t size);
    void AddPie(const uint8_t* r, size_t size);
    void AddContour(const std::vector<Point>& points);
    void AddText(const uint8_t* r, size_t size, size_t charSize);
    void SelectObject(uint32_t index);

    MetaObjectTable m_table;
    std::vector<MetaDCState> m_states;
    size_t m_depth = 0;
    cGroup* m_pRoot;
    int m_nShapeLimit;
    int m_nShapes = 0;
};
