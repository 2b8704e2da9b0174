#pragma once
#include "collision/collision_2d.h"
#include "math/vector2.h"

namespace zlt::collision {

template <class Owner>
class Collision_circle_template : public Collision_2d_template<Owner> {
public:
    // Release policy of the circle pool: the transform is the owner's.
    struct Behavior {
        static void on_release(Collision_circle_template& shape) { shape.space_link.unlink(); }
    };

    math::Vector2 center;
    float radius = 1.0f;
};

}  // namespace zlt::collision
