#pragma once

namespace zlt::graphics {

// Bytes 0 to 255 for pixels, vertices and text; floats 0 to 1 for the clear colour.
template <class T>
class Color {
public:
    T r = T(0), g = T(0), b = T(0), a = T(0);

    Color() = default;
    Color(T r, T g, T b, T a) : r(r), g(g), b(b), a(a) {}
};

}  // namespace zlt::graphics
