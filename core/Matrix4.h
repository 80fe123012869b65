// The 4x4 matrix of the renderer and the terrain, rows of four for row vectors, and a 4-component vector.
#pragma once

#include "core/Vector3.h"

struct Matrix;

struct Vector4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    bool operator==(const Vector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

// Same layout as Matrix with a fourth column: (0, 0, 0, 1) for affine transforms.
struct Matrix4 {
    float m[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    constexpr Matrix4() = default;
    // Rows (r0, 0), (r1, 0), (r2, 0), (translation, 1).
    explicit Matrix4(const Matrix& a);

    // The row vector v times the matrix. Here, so that the renderer's vertex loops inline it.
    Vector4 TransformVector4(const Vector4& v) const
    {
        float out[4];
        for (int j = 0; j < 4; ++j)
            out[j] = v.x * m[j] + v.y * m[4 + j] + v.z * m[8 + j] + v.w * m[12 + j];
        return Vector4(out[0], out[1], out[2], out[3]);
    }
    // p with w = 1 times the matrix; the fourth column is ignored (no divide).
    Vector3 TransformPoint(const Vector3& p) const;
    // In place, for rotations with a translation: transposes the rotation and turns the translation
    // back. The fourth column is left as it is.
    void InvertRigid();
};
