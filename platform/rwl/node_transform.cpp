// Node geometry in camera space, shared by renders and picks.
#include "platform/rwl/camera.h"
#include "platform/rwl/world.h"

namespace rwl {

// Overwrites the scratch, so its contents last only until the next node is transformed. Positions
// must come first: the face normals are computed from the moved corners.
void transformNode(const RwlNodeRec& node, const Mat4& toCamera, VertexScratch& scratch) {
    const size_t n = node.positions.size();
    scratch.view.resize(n);
    for (size_t i = 0; i < n; ++i)
        scratch.view[i] = transformPoint(toCamera, node.positions[i]);
    scratch.faceNormals.resize(node.polygons.size());
    for (size_t i = 0; i < node.polygons.size(); ++i)
        scratch.faceNormals[i] = polygonNormal(node, node.polygons[i], scratch.view);
}

// Twice the polygon's area along its normal (Newell's sum for more than three
// corners), with the clockwise-front orientation.
Vec3 polygonNormal(const RwlNodeRec& node, const Polygon& polygon, const std::vector<Vec3>& at) {
    const uint32_t* idx = node.indices.data() + polygon.first;
    if (polygon.count == 3) {
        const Vec3 a = at[idx[0]];
        return cross(at[idx[2]] - a, at[idx[1]] - a);
    }
    Vec3 sum{0.0f, 0.0f, 0.0f};
    for (uint32_t i = 0; i < polygon.count; ++i) {
        const Vec3 p = at[idx[i]], q = at[idx[(i + 1) % polygon.count]];
        sum.x += (p.y - q.y) * (p.z + q.z);
        sum.y += (p.z - q.z) * (p.x + q.x);
        sum.z += (p.x - q.x) * (p.y + q.y);
    }
    // The sum points opposite to the triangle branch, hence the sign change: the square (0,0,0),
    // (1,0,0), (1,1,0), (0,1,0) sums to z = 2 and returns -2, twice its area.
    return sum * -1.0f;
}

const ObjectNormals& objectNormals(const RwlNodeRec& node) {
    ObjectNormals& cache = node.normals;
    if (cache.version == node.geometryVersion) return cache;
    cache.faces.resize(node.polygons.size());
    // Zeroed on each rebuild because the loop below adds to it; vertices used only by flat
    // polygons stay zero.
    cache.vertexSums.assign(node.positions.size(), Vec3{0.0f, 0.0f, 0.0f});
    for (size_t i = 0; i < node.polygons.size(); ++i) {
        const Polygon& poly = node.polygons[i];
        const Vec3 n = polygonNormal(node, poly, node.positions);
        cache.faces[i] = n;
        if (!(poly.options & RWL_POLYGON_SMOOTH)) continue;
        for (uint32_t k = 0; k < poly.count; ++k) {
            Vec3& sum = cache.vertexSums[node.indices[poly.first + k]];
            // Adding unnormalised normals weights each polygon by area: one of area 4 counts four
            // times as much as one of area 1.
            sum = sum + n;
        }
    }
    // Stamped last, so if an allocation above throws, the next call rebuilds.
    cache.version = node.geometryVersion;
    return cache;
}

} // namespace rwl
