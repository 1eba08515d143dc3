#pragma once

#include <cstdint>

class CArchive;

// A point, direction or colour of three floats; 12 bytes as a property and in
// archives.
struct Vector3 {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vector3() = default;
    explicit Vector3(float all) : x(all), y(all), z(all) {}
    Vector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    Vector3(double ax, double ay, double az)
        : x(static_cast<float>(ax)), y(static_cast<float>(ay)), z(static_cast<float>(az)) {}

    void Set(float ax, float ay, float az) {
        x = ax;
        y = ay;
        z = az;
    }
    void SetFromArray(const float* values) { Set(values[0], values[1], values[2]); }

    // The arithmetic is inline: geometry runs it in its inner loops.
    Vector3& operator+=(const Vector3& o) {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3 operator+(const Vector3& o) const { return Vector3(x + o.x, y + o.y, z + o.z); }
    Vector3 operator-(const Vector3& o) const { return Vector3(x - o.x, y - o.y, z - o.z); }
    Vector3& operator*=(float f) {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    Vector3 operator*(float f) const { return Vector3(x * f, y * f, z * f); }
    Vector3 operator/(float f) const { return Vector3(x / f, y / f, z / f); }

    float Dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    // this x other, written to out and returned.
    Vector3& Cross(const Vector3& o, Vector3& out) const {
        const Vector3 r(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
        out = r;
        return out;
    }
    float Length() const;
    float LengthSquared() const { return x * x + y * y + z * z; }
    // A vector of length zero becomes the unit diagonal (0.57735, 0.57735, 0.57735).
    void Normalize();

    // The colour as a COLORREF: red in the low byte, each channel wrapped to 8 bits.
    uint32_t ToColorRef() const;
    // Screen-space pick test of this point (x, y) against the segment a-b.
    int IsNearSegment2D(const Vector3& a, const Vector3& b, float tolerance) const;
};
static_assert(sizeof(Vector3) == 12, "Vector3 is 12 bytes");

// Archive form: the three floats.
CArchive& operator<<(CArchive& ar, const Vector3& v);
CArchive& operator>>(CArchive& ar, Vector3& v);
