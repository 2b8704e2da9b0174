#pragma once
#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "math/matrix4x4.h"

namespace zlt::world {

class World_space;

// A view of one space in a rectangle of the window (y from the bottom edge);
// the view matrix maps world units, centred on the viewport, to pixels.
class World_viewport {
public:
    virtual ~World_viewport();

    boost::shared_ptr<World_space> space;
    math::Matrix4x4 view_matrix;
    uint32_t x = 0, y = 0, width = 0, height = 0;
    uint32_t logical_width = 0, logical_height = 0;
    int32_t enabled = 1;
    uint32_t z_order = 0;
};

}  // namespace zlt::world
