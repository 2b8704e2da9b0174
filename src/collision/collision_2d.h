#pragma once
#include <cstdint>

#include "geometry/transform_2d.h"
#include "system/list_membered.h"

namespace zlt::collision {

// The part every collision shape shares. Owner is the world object type; the
// collision code only carries the pointer and hands it to its callbacks.
template <class Owner>
class Collision_2d_template {
public:
    using Transform_reference = geometry::Transform_2d::Reference;
    using List = system::List_membered<Collision_2d_template>;

    // Sort keys of the per-space lists; an unavailable transform sorts as 0.
    struct List_tree_order {
        static int key(Collision_2d_template& s) {
            return s.transform_2d_reference.is_available() ? s.transform_2d_reference->value.tree_order : 0;
        }
    };
    struct List_z_order {
        static int key(Collision_2d_template& s) {
            return s.transform_2d_reference.is_available() ? s.transform_2d_reference->value.z_order : 0;
        }
    };
    struct List_layer_order {
        static int key(Collision_2d_template& s) {
            return s.transform_2d_reference.is_available() ? s.transform_2d_reference->value.layer_order : 0;
        }
    };
    struct List_group_order {
        static int key(Collision_2d_template& s) { return s.group_id; }
    };

    Collision_2d_template() = default;
    Collision_2d_template(const Collision_2d_template&) = delete;
    Collision_2d_template& operator=(const Collision_2d_template&) = delete;
    virtual ~Collision_2d_template() = default;

    Transform_reference transform_2d_reference;
    typename List::Node space_link{this};
    int32_t collision_type = 0;
    int32_t shape_type = 0;
    uint32_t index = 0;
    uint64_t id = 0;
    int32_t group_id = 0;
    int32_t enable = 1;
    Owner* owner = nullptr;
};

}  // namespace zlt::collision
