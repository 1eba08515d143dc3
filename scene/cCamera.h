// The perspective camera a view looks through: where it stands, what it looks
// at, which way is up, its opening angle and its near and far distances. It
// is a part so that groups can hold it, but it draws nothing.
#pragma once

#include <cstdint>

#include "core/Matrix4.h"
#include "core/Vector3.h"
#include "scene/cPart.h"

constexpr int PROPERTY_CAMERA_POSITION = 58;  // 12
constexpr int PROPERTY_CAMERA_TARGET = 59;    // 12
constexpr int PROPERTY_CAMERA_VECTOR = 60;    // 12
constexpr int PROPERTY_CAMERA_UP = 61;        // 12
constexpr int PROPERTY_CAMERA_FOV = 62;       // 4, degrees
constexpr int PROPERTY_CAMERA_NEAR = 63;      // 4
constexpr int PROPERTY_CAMERA_FAR = 64;       // 4
constexpr int PROPERTY_CAMERA_FIXED_FAR = 65; // 4

constexpr int32_t kCameraKind = 34;
constexpr int32_t kCameraVersion = 2;

class cCamera : public cPart {
    DECLARE_SERIAL(cCamera)
  public:
    cCamera();             // for creation by name: the archive supplies the fields
    explicit cCamera(int); // kind 34 with the camera defaults
    cCamera& operator=(const cCamera&) = delete;
    ~cCamera() override;

    // Only the camera's own fields: no base fields precede them.
    void Serialize(CArchive& ar) override;
    // Every part and camera field copied, the holding group included.
    cQLOobj* Duplicate() override;
    void OutputVRML(CStdioFile* file, int indent, cQLOobj* context) override;
    void* GetPropertyAddress(int id, int size) override;

    // The unit view direction and the up direction made orthogonal to it.
    // An up already orthogonal (or nearly) is handed out as it stands.
    void GetViewAxes(Vector3& direction, Vector3& up) const;
    // World to view: x to the right, y down the screen, z along the view.
    void GetViewMatrix(Matrix4& out) const;

    const Vector3& GetPosition() const { return m_position; }
    const Vector3& GetTarget() const { return m_target; }
    const Vector3& GetUp() const { return m_up; }
    float GetFieldOfView() const { return m_fFieldOfView; }
    float GetNear() const { return m_fNear; }
    float GetFar() const { return m_fFar; }
    int32_t GetFixedFar() const { return m_bFixedFar; }

  private:
    cCamera(const cCamera& other) = default;

    Vector3 m_position{0.0f, 0.0f, -16384.0f};
    Vector3 m_target;
    Vector3 m_vector60; // kept, copied and archived only
    Vector3 m_up{0.0f, 1.0f, 0.0f};
    float m_fFieldOfView = 53.13f;
    float m_fNear = 384.0f;
    int32_t m_bFixedFar = 0;
    float m_fFar = 100000.0f;
};
