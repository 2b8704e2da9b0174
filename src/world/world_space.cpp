/*
 * Gives both classes their virtual destructors, in one source file.
 */
#include "world/world_space.h"

#include "world/world_viewport.h"

namespace zlt::world {

World_space::~World_space() {}
World_viewport::~World_viewport() {}

}  // namespace zlt::world
