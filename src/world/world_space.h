#pragma once
#include <cstdint>

#include "world/world_object_template.h"

namespace zlt::world {

class World_scene;
class World_viewport;

// An independent scene graph of a world: its root object and the index that
// selects its sprite and collision lists.
class World_space {
public:
    virtual ~World_space();

    World_object_template<World_scene>::Reference root;
    int32_t index = 0;
    World_viewport* viewport = nullptr;
};

}  // namespace zlt::world
