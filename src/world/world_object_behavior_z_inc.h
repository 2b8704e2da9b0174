#pragma once
#include "world/world_object_behavior_base.h"

namespace zlt::world {

// Base of the widget behaviours: being added as a child means nothing to them.
class World_object_behavior_z_inc : public World_object_behavior_base {
public:
    void on_add_child(World_object_template<World_scene>* parent) override;
};

}  // namespace zlt::world
