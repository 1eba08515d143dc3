// The torus: parameters, the archive image and the placement of the grid's
// points.
#include "geometry/cTorus.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/WriteVRMLLine.h"
#include "core/cQLOException.h"
#include "core/cVertArray.h"
#include "geometry/GeneratedSurface.h"

// Builds the torus as a grid of points and gives the quads and everything after them to
// cMeshGrid::Update. Update computes the tube's powers once per column, then combines them with
// one ring angle per row. The parameters come from the constructor, from an archive or through the
// addresses GetPropertyAddress hands out. None of these rebuilds the mesh, so a change shows only
// after the next Update.
IMPLEMENT_SERIAL(cTorus, cMeshGrid, 100)

namespace {
constexpr double kTwoPi = 6.28318530717958;
constexpr float kMinExponent = 0.00001f;

// Angles from -0.000001 in steps of 2 pi / steps, added up in double, the
// last one exactly `last`.
std::vector<double> Angles(uint32_t steps, double last) {
    // One more angle than steps, since both ends of the turn have a point of their own. With 4
    // steps the entries are about -0.000001, 1.570795, 3.141592, 4.712388 and then `last`. Steps
    // must be at least 1 because the step width divides by it; Update returns earlier for an empty
    // grid.
    std::vector<double> angles(static_cast<size_t>(steps) + 1);
    double angle = -0.000001;
    const double step = kTwoPi / static_cast<double>(steps);
    for (uint32_t k = 0; k < steps; ++k, angle += step)
        angles[k] = angle;
    angles[steps] = last;
    return angles;
}
} // namespace

cTorus::cTorus() {
    m_nKind = kTorusKind;
}

// Reads values[0] as the major and values[1] as the minor radius, the reverse of the order in
// which the archive stores them.
cTorus::cTorus(const float* values)
    : cMeshGrid(2, 5, 8), m_minorRadius(values[1]), m_majorRadius(values[0]) {
    m_nKind = kTorusKind;
    m_nRows = 16;
    m_nColumns = 16;
}

// The base class is asked first, so an id it answers never reaches the switch. A size that does
// not match the field gives nullptr.
void* cTorus::GetPropertyAddress(int id, int size) {
    if (void* field = cMeshGrid::GetPropertyAddress(id, size)) return field;
    switch (id) {
    case PROPERTY_TORUS_MINOR_RADIUS:
        return size == 4 ? &m_minorRadius : nullptr;
    case PROPERTY_TORUS_MAJOR_RADIUS:
        return size == 4 ? &m_majorRadius : nullptr;
    case PROPERTY_TORUS_EXPONENTS:
        return size == 12 ? &m_exponents : nullptr;
    default:
        return nullptr;
    }
}

void cTorus::Serialize(CArchive& ar) {
    cMeshGrid::Serialize(ar);
    if (ar.IsStoring()) {
        ar << kTorusVersion << m_minorRadius << m_majorRadius << m_exponents.x << m_exponents.y
           << m_exponents.z;
        return;
    }
    int32_t version = 0;
    ar >> version >> m_minorRadius >> m_majorRadius >> m_exponents.x >> m_exponents.y >>
        m_exponents.z;
}

void cTorus::Update() {
    if (!m_pVertices || !m_pFaces || !m_pFaceNormals) ThrowException();
    EnsureFormats(*this, 2, 4);
    const uint32_t rows = m_nRows, columns = m_nColumns;
    if (rows == 0 || columns == 0) {
        // An empty grid still runs the base update, with both counts at 0.
        SetCounts(0, 0);
        cMeshGrid::Update();
        return;
    }
    // The additions are done in 64 bits, so a row or column count near the 32-bit limit cannot
    // wrap to a small number. 16 by 16 gives 17 * 17 = 289 points and 256 quads.
    const int64_t points = CountProduct(int64_t{rows} + 1, int64_t{columns} + 1);
    if (points > kMaxMeshVertices) ThrowException();
    const float R = m_majorRadius;
    // The tube must stay thinner than the ring: radii 1 and 1.5 build with 0.99999. If the ring
    // radius is itself too small for that, the next line falls back to a tiny positive tube.
    float r = m_minorRadius < R ? m_minorRadius : R - 0.00001f;
    if (!(r > 0.0f)) r = 0.000001f;
    const float e0 = std::max(m_exponents.x, kMinExponent);
    const float e1 = std::max(m_exponents.y, kMinExponent);
    SetCounts(static_cast<int>(points), static_cast<int>(rows * columns));

    const std::vector<double> tube = Angles(columns, 6.2831855);
    std::vector<float> ct(tube.size()), st(tube.size());
    for (size_t k = 0; k < tube.size(); ++k) {
        ct[k] = SignedPower(static_cast<float>(std::cos(tube[k])), e1);
        st[k] = SignedPower(static_cast<float>(std::sin(tube[k])), e1);
    }
    const std::vector<double> ring = Angles(rows, 6.2831845);
    cVertArray& v = *m_pVertices;
    for (uint32_t i = 0; i <= rows; ++i) {
        const float cp = SignedPower(static_cast<float>(std::cos(ring[i])), e0);
        const float sp = SignedPower(static_cast<float>(std::sin(ring[i])), e0);
        for (uint32_t k = 0; k <= columns; ++k) {
            // Column 0 lies on the inner side of the ring: with R = 1, r = 0.5 and exponents of 1,
            // d runs from 0.5 there to 1.5 half way round the tube.
            const float d = R - r * ct[k];
            v.SetPoint(static_cast<int>(i * (columns + 1) + k), Vector3(d * cp, r * st[k], d * sp));
        }
    }
    cMeshGrid::Update();
}

void cTorus::OutputVRML(CStdioFile* file, int indent, cQLOobj* context) {
    std::string line;
    WriteVRMLLine(file, indent, line, "# torus begin\n");
    OutputGridVRML(file, indent, context);
    WriteVRMLLine(file, indent, line, "# torus end\n");
}
