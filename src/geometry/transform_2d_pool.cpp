#include "geometry/transform_2d_pool.h"

namespace zlt::geometry {

Transform_2d_pool::~Transform_2d_pool() {}

Transform_2d_pool::Reference Transform_2d_pool::new_item(Transform_2d from) {
    Reference node = tree_pool.new_item();
    // The pool hands out a freshly built node: only the template's fields remain.
    Transform_2d& t = node->value;
    t.x = from.x;
    t.y = from.y;
    t.z = from.z;
    t.angle = from.angle;
    t.scale_x = from.scale_x;
    t.scale_y = from.scale_y;
    t.scale_z = from.scale_z;
    t.tree_order = from.tree_order;
    t.z_order = from.z_order;
    t.layer_order = from.layer_order;
    t.space_index = from.space_index;
    t.own_node = node;
    return node;
}

}  // namespace zlt::geometry
