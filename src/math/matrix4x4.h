#pragma once
#include "math/math_operator.h"
#include "math/vector3.h"

namespace zlt::math {

// Row-major, points are column vectors on the right (p' = M * p): element
// 4 * row + column, translation in 3, 7 and 11.
template <class T, class Operator = Math_operator<T>>
class Matrix4x4_template {
public:
    using Vector = Vector3_template<T, Operator>;

    T m[16];

    Matrix4x4_template() { set_identity(); }

    void set_identity() {
        for (int i = 0; i < 16; ++i) m[i] = T(0);
        m[0] = m[5] = m[10] = m[15] = T(1);
    }
    void set_translate(T x, T y, T z) {
        set_identity();
        m[3] = x;
        m[7] = y;
        m[11] = z;
    }
    // A positive angle (radians) turns +x towards +y.
    void set_rotate_z(T angle) {
        set_identity();
        T c = Operator::cos(angle), s = Operator::sin(angle);
        m[0] = c;
        m[1] = -s;
        m[4] = s;
        m[5] = c;
    }
    void set_scale(T sx, T sy, T sz) {
        set_identity();
        m[0] = sx;
        m[5] = sy;
        m[10] = sz;
    }

    // The three operations work through locals, so out may be one of the inputs.
    static void mult(const Matrix4x4_template& a, const Matrix4x4_template& b, Matrix4x4_template& out) {
        T r[16];
        for (int row = 0; row < 4; ++row) {
            const T* ar = a.m + 4 * row;
            for (int col = 0; col < 4; ++col)
                r[4 * row + col] = ar[0] * b.m[col] + ar[1] * b.m[4 + col] + ar[2] * b.m[8 + col] + ar[3] * b.m[12 + col];
        }
        for (int i = 0; i < 16; ++i) out.m[i] = r[i];
    }

    // Inverse of m as an affine matrix; the bottom row of m is not read and a
    // singular m gives non-finite elements.
    static void affine_inverse(const Matrix4x4_template& in, Matrix4x4_template& out) {
        const T* m = in.m;
        T det = m[0] * (m[5] * m[10] - m[6] * m[9]) + m[1] * (m[6] * m[8] - m[4] * m[10]) +
                m[2] * (m[4] * m[9] - m[5] * m[8]);
        T r[16];
        r[0] = (m[5] * m[10] - m[6] * m[9]) / det;
        r[1] = (m[2] * m[9] - m[1] * m[10]) / det;
        r[2] = (m[1] * m[6] - m[2] * m[5]) / det;
        r[4] = (m[6] * m[8] - m[4] * m[10]) / det;
        r[5] = (m[0] * m[10] - m[2] * m[8]) / det;
        r[6] = (m[2] * m[4] - m[0] * m[6]) / det;
        r[8] = (m[4] * m[9] - m[5] * m[8]) / det;
        r[9] = (m[1] * m[8] - m[0] * m[9]) / det;
        r[10] = (m[0] * m[5] - m[1] * m[4]) / det;
        r[3] = -(m[3] * r[0] + m[7] * r[1] + m[11] * r[2]);
        r[7] = -(m[3] * r[4] + m[7] * r[5] + m[11] * r[6]);
        r[11] = -(m[3] * r[8] + m[7] * r[9] + m[11] * r[10]);
        r[12] = r[13] = r[14] = T(0);
        r[15] = T(1);
        for (int i = 0; i < 16; ++i) out.m[i] = r[i];
    }

    // w is taken as 1 and the bottom row is not read: nothing is divided.
    static void transform(const Matrix4x4_template& in, const Vector& v, Vector& out) {
        const T* m = in.m;
        T x = m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3];
        T y = m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7];
        T z = m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11];
        out.x = x;
        out.y = y;
        out.z = z;
    }
};

using Matrix4x4 = Matrix4x4_template<float>;

}  // namespace zlt::math
