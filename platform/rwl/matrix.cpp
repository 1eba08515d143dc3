// Matrix objects and the matrix arithmetic the nodes use.
#include "platform/rwl/matrix.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/rwl/node.h"
#include "platform/rwl/test_support.h"

namespace rwl {

// Supplies the identity and product that node transforms are built from, and the matrix objects
// callers fill. A matrix object starts as the identity, is loaded or edited, and is then applied
// to a node. Applying copies the values, so the object can be changed or destroyed afterwards
// without affecting the node.
Mat4 identity() {
    Mat4 t{};
    t.m[0] = t.m[5] = t.m[10] = t.m[15] = 1.0f;
    return t;
}

// Builds the product in a separate matrix, so a caller may assign the result to one of the
// operands. Order matters: moving by 1 along x and then scaling by 2 gives m[12] = 2, while the
// reverse order gives 1.
Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a.m[4 * i + k] * b.m[4 * k + j];
            r.m[4 * i + j] = s;
        }
    return r;
}

} // namespace rwl

// Matrix objects: made, filled and applied by the caller, then destroyed.
extern "C" {

RwlMatrix* rwlCreateMatrix(void) {
    rwl::logCall("rwlCreateMatrix()");
    if (rwl::shouldFail("rwlCreateMatrix")) return nullptr;
    return new RwlMatrixRec{rwl::identity()};
}

void rwlDestroyMatrix(RwlMatrix* matrix) {
    rwl::logCall("rwlDestroyMatrix()");
    std::unique_ptr<RwlMatrixRec> owned(matrix);
}

int rwlMatrixLoad(RwlMatrix* matrix, const float* elements) {
    rwl::logCall("rwlMatrixLoad()");
    if (!matrix || !elements || rwl::shouldFail("rwlMatrixLoad")) return 0;
    // The caller's array must hold 16 floats, row by row.
    std::memcpy(matrix->matrix.m, elements, sizeof matrix->matrix.m);
    return 1;
}

int rwlMatrixSetElement(RwlMatrix* matrix, int32_t row, int32_t column, float value) {
    rwl::logCallArgs("rwlMatrixSetElement", row, column, value);
    if (!matrix || row < 0 || row > 3 || column < 0 || column > 3 ||
        rwl::shouldFail("rwlMatrixSetElement"))
        return 0;
    // Row 3 holds the translation: row 3, column 0 is m[12], which transformPoint adds to x.
    matrix->matrix.m[4 * row + column] = value;
    return 1;
}

int rwlMatrixGet(RwlMatrix* matrix, float* elements) {
    rwl::logCall("rwlMatrixGet()");
    if (!matrix || !elements) return 0;
    std::memcpy(elements, matrix->matrix.m, sizeof matrix->matrix.m);
    return 1;
}

int rwlNodeApplyMatrix(RwlNode* node, RwlMatrix* matrix, int32_t mode) {
    rwl::logCallArgs("rwlNodeApplyMatrix", mode);
    if (!node || !matrix || rwl::shouldFail("rwlNodeApplyMatrix")) return 0;
    switch (mode) {
    case RWL_MATRIX_REPLACE:
        node->transform = matrix->matrix;
        return 1;
    case RWL_MATRIX_COMBINE:
        // The new matrix goes on the right, so it acts after the transform the node already has.
        node->transform = rwl::multiply(node->transform, matrix->matrix);
        return 1;
    default:
        return 0;
    }
}

int rwlNodeGetMatrix(RwlNode* node, float* elements) {
    rwl::logCall("rwlNodeGetMatrix()");
    if (!node || !elements) return 0;
    std::memcpy(elements, node->transform.m, sizeof node->transform.m);
    return 1;
}

} // extern "C"
