#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "collision/collision_scene.h"
#include "framework/event_touch.h"
#include "geometry/transform_2d_pool.h"
#include "renderer/sprite/sprite_renderer.h"
#include "world/world_object_template.h"
#include "world/world_space.h"
#include "world/world_viewport.h"

namespace zlt::renderer {
class Renderer_base;
}

namespace zlt::world {

// A world: pooled objects with their transforms, sprites and collision
// shapes, organised in spaces and seen through viewports. One thread per
// world; nothing here draws except render_doing_viewport.
class World_scene {
public:
    using World_object = World_object_template<World_scene>;
    using Object_tree = World_object::Tree_pool;
    using Reference = World_object::Reference;

    // Touch functors of the collision scene's picking: deliver the touch to
    // the owner's behaviour and answer the event's continue flag.
    struct Touch_down {
        static int on_touch(World_object* owner, void* touch);
    };
    struct Touch_move {
        static int on_touch(World_object* owner, void* touch);
    };
    struct Touch_up {
        static int on_touch(World_object* owner, void* touch);
    };
    // Tells both owners of a detected pair, each as the receiving object.
    struct Collision_behavior {
        static void on_collision(collision::Collision_2d* a, collision::Collision_2d* b);
    };

    World_scene();
    World_scene(const World_scene&) = delete;
    World_scene& operator=(const World_scene&) = delete;
    virtual ~World_scene();

    int init(renderer::Renderer_base* renderer);
    Reference new_item(const World_object& tpl);
    void step();
    void render_doing_viewport(World_viewport* viewport);
    void check_destroy();
    void reset_tree_order();
    void touch_input(framework::Event_touch& touch);
    static bool zorder_greater(World_viewport* a, World_viewport* b);

    Object_tree object_tree;
    renderer::Renderer_base* renderer = nullptr;
    renderer::Sprite_renderer sprite_renderer;
    geometry::Transform_2d_pool transform_2d_pool;
    collision::Collision_scene collision_scene;
    std::map<std::string, boost::shared_ptr<World_space>> spaces;
    std::map<std::string, World_viewport> viewports;
    boost::shared_ptr<World_space> default_space;
    World_viewport* default_viewport = nullptr;
    int32_t next_space_index = 0;
    std::vector<World_viewport*> sorted_viewports;
    int32_t max_layer_order = 32;
};

}  // namespace zlt::world
