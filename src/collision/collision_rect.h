#pragma once
#include "collision/collision_2d.h"
#include "collision/collision_box.h"

namespace zlt::collision {

template <class Owner>
class Collision_rect_template : public Collision_2d_template<Owner> {
public:
    // Release policy of the rectangle pool: the transform is the owner's.
    struct Behavior {
        static void on_release(Collision_rect_template& shape) { shape.space_link.unlink(); }
    };

    Collision_box rect;
};

}  // namespace zlt::collision
