// The camera: view axes, view matrix, VRML camera node and archive image.
#include "scene/cCamera.h"

#include <cmath>
#include <string>

#include "core/VRMLKeywordTable.h"
#include "core/WriteVRMLLine.h"
#include "platform/classlib/CArchive.h"

IMPLEMENT_SERIAL(cCamera, cPart, 100)

namespace {
// Indices into VRMLKeywordTable, so they must follow any change in that table's order.
constexpr int kKeyPerspectiveCamera = 28, kKeyOpen = 38, kKeyClose = 39, kKeyPosition = 70,
              kKeyOrientation = 71, kKeyFocalDistance = 72, kKeyHeightAngle = 73;
} // namespace

cCamera::cCamera() = default;

cCamera::cCamera(int) : cPart(1) {
    m_nKind = kCameraKind;
}

cCamera::~cCamera() = default;

void* cCamera::GetPropertyAddress(int id, int size) {
    // The base class answers first, so a pair of id and size that it knows hides the camera's own.
    // Below, the size must match the field, 12 for vectors and 4 for single words, or the result
    // is null. The address points into this object and is good only while the camera lives.
    if (void* field = cPart::GetPropertyAddress(id, size)) return field;
    if (size == 12) {
        switch (id) {
        case PROPERTY_CAMERA_POSITION:
            return &m_position;
        case PROPERTY_CAMERA_TARGET:
            return &m_target;
        case PROPERTY_CAMERA_VECTOR:
            return &m_vector60;
        case PROPERTY_CAMERA_UP:
            return &m_up;
        default:
            return nullptr;
        }
    }
    if (size == 4) {
        switch (id) {
        case PROPERTY_CAMERA_FOV:
            return &m_fFieldOfView;
        case PROPERTY_CAMERA_NEAR:
            return &m_fNear;
        case PROPERTY_CAMERA_FAR:
            return &m_fFar;
        case PROPERTY_CAMERA_FIXED_FAR:
            return &m_bFixedFar;
        default:
            return nullptr;
        }
    }
    return nullptr;
}

// Version 1 has no fixed-far word: it reads as computing the far distance.
void cCamera::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << kCameraVersion << m_position << m_target << m_vector60 << m_up << m_fFieldOfView
           << m_fNear << m_fFar << m_bFixedFar;
        return;
    }
    int32_t version = 0;
    // The order must match the storing branch. The fixed-far word comes last, so a version 1
    // record is simply one word shorter.
    ar >> version >> m_position >> m_target >> m_vector60 >> m_up >> m_fFieldOfView >> m_fNear >>
        m_fFar;
    if (version >= 2)
        ar >> m_bFixedFar;
    else
        m_bFixedFar = 0;
}

cQLOobj* cCamera::Duplicate() {
    return new cCamera(*this);
}

// The direction is the unit vector from position to target; up is m_up with its part along the
// direction removed. With direction (0, 0, 1) and m_up (0, 1, 1), k is 1 and up becomes (0, 1, 0).
void cCamera::GetViewAxes(Vector3& direction, Vector3& up) const {
    Vector3 d = m_target - m_position;
    const float length = d.Length();
    if (length > 0.0f)
        d = d / length;
    else
        d.Set(0.0f, 0.0f, 1.0f);
    const float k = m_up.Dot(d);
    // An m_up already perpendicular is handed out as it is, not normalised; callers that need a
    // unit vector must scale it.
    if (std::fabs(k) <= 1e-6f) {
        up = m_up;
    } else {
        Vector3 w = m_up - d * k;
        // The length is zero when m_up lies along the direction: looking straight up then takes -z
        // as up, straight down +z.
        const float wl = w.Length();
        if (wl > 0.0f)
            up = w / wl;
        else
            up = d.y > 0.0f ? Vector3(0.0f, 0.0f, -1.0f) : Vector3(0.0f, 0.0f, 1.0f);
    }
    direction = d;
}

void cCamera::GetViewMatrix(Matrix4& out) const {
    Vector3 d, u;
    GetViewAxes(d, u);
    // An up handed out unchanged may be of any length: the rows must be unit.
    const float ul = u.Length();
    // A zero up stays zero here, since dividing by its length would fill the matrix with NaN.
    if (ul > 0.0f) u = u / ul;
    Vector3 r;
    u.Cross(d, r);
    Matrix4 rotation;
    rotation.SetIdentity();
    const Vector3 rows[3] = {r, u, d};
    for (int i = 0; i < 3; ++i) {
        rotation.m[4 * i + 0] = rows[i].x;
        rotation.m[4 * i + 1] = rows[i].y;
        rotation.m[4 * i + 2] = rows[i].z;
    }
    Matrix4 translation, mirror, rt;
    // The result combines three steps: the translation takes the camera's position to the origin,
    // the rotation expresses points in the camera's axes, and the mirror flips y.
    translation.SetTranslation(-m_position.x, -m_position.y, -m_position.z);
    mirror.SetScale(1.0f, -1.0f, 1.0f);
    rotation.Multiply(translation, rt);
    mirror.Multiply(rt, out);
}

// The x axis is mirrored, as the scene's VRML output mirrors it.
void cCamera::OutputVRML(CStdioFile* file, int indent, cQLOobj*) {
    const char* const* k = VRMLKeywordTable;
    std::string line;
    WriteVRMLLine(file, indent, line, "%s %s\n", k[kKeyPerspectiveCamera], k[kKeyOpen]);
    WriteVRMLLine(file, indent + 1, line, "%s %.3f %.3f %.3f\n", k[kKeyPosition],
                  static_cast<double>(-m_position.x), static_cast<double>(m_position.y),
                  static_cast<double>(m_position.z));
    Vector3 d, u;
    GetViewAxes(d, u);
    // The axes are worked out in scene space and only then mirrored, to agree with the negated x
    // of the position above.
    d.x = -d.x;
    u.x = -u.x;
    // An unrotated VRML camera looks along -z, so the orientation is the turn from there to d.
    const Vector3 f(0.0f, 0.0f, -1.0f);
    Vector3 axis;
    f.Cross(d, axis);
    // The squared length is the squared sine of the angle, so directions within about 0.001
    // radians of the z axis count as parallel and give no usable axis.
    if (axis.LengthSquared() >= 1e-6f) {
        // For a mirrored direction of (1, 0, 0) the axis is (0, -1, 0), side · d is -1, and the
        // angle stays at 1.571.
        float angle = std::acos(f.Dot(d));
        Vector3 side;
        f.Cross(axis, side);
        if (side.Dot(d) > 0.0f) angle = -angle;
        WriteVRMLLine(file, indent + 1, line, "%s %.3f %.3f %.3f %.3f\n", k[kKeyOrientation],
                      static_cast<double>(axis.x), static_cast<double>(axis.y),
                      static_cast<double>(axis.z), static_cast<double>(angle));
    } else if (f.Dot(d) > 0.0f) {
        WriteVRMLLine(file, indent + 1, line, "%s %.3f %.3f %.3f %.3f\n", k[kKeyOrientation], 0.0,
                      1.0, 0.0, 0.0);
    } else {
        // Looking along +z needs a half turn, and turning about the up vector keeps the picture
        // upright.
        WriteVRMLLine(file, indent + 1, line, "%s %.3f %.3f %.3f %.3f\n", k[kKeyOrientation],
                      static_cast<double>(u.x), static_cast<double>(u.y), static_cast<double>(u.z),
                      3.1416);
    }
    WriteVRMLLine(file, indent + 1, line, "%s %.3f\n", k[kKeyFocalDistance], 1.0);
    // The field of view is held in degrees and written in radians: 45 becomes 0.785.
    WriteVRMLLine(file, indent + 1, line, "%s %.3f\n", k[kKeyHeightAngle],
                  static_cast<double>(m_fFieldOfView * 0.0174532924f));
    WriteVRMLLine(file, indent, line, "%s\n", k[kKeyClose]);
}
