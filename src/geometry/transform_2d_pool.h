#pragma once
#include "geometry/transform_2d.h"

namespace zlt::geometry {

// The transforms of one world scene.
class Transform_2d_pool {
public:
    using Tree_pool = Transform_2d::Tree_pool;
    using Reference = Transform_2d::Reference;

    Transform_2d_pool() : tree_pool(64) {}
    virtual ~Transform_2d_pool();

    // A fresh root placed as `from`; its matrix, flags and links are not taken
    // over, so it computes from its parent once it is asked.
    Reference new_item(Transform_2d from);

    Tree_pool tree_pool;
};

}  // namespace zlt::geometry
