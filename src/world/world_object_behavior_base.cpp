/*
 * Empty bodies for the hooks, so a derived behaviour overrides just the events it needs and the
 * world calls any hook without asking first. None of them touches init_called or owner.
 */
#include "world/world_object_behavior_base.h"

namespace zlt::world {

World_object_behavior_base::~World_object_behavior_base() {}
void World_object_behavior_base::on_add_child(World_object_template<World_scene>*) {}
void World_object_behavior_base::on_remove() {}
void World_object_behavior_base::on_init() {}
void World_object_behavior_base::on_step() {}
void World_object_behavior_base::on_prerender() {}
void World_object_behavior_base::on_touch_down(framework::Event_touch&) {}
void World_object_behavior_base::on_touch_move(framework::Event_touch&) {}
void World_object_behavior_base::on_touch_up(framework::Event_touch&) {}
void World_object_behavior_base::on_collision(World_object_event_collision&) {}

}  // namespace zlt::world
