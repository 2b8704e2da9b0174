/*
 * Runs a world through its frame. init builds the default space, its root object and a viewport,
 * and comes before the rest; step then runs behaviours from each space's root, and
 * render_doing_viewport runs the prerender hooks, frees marked objects and draws. touch_input maps
 * a touch into one viewport's world and hands it to the collision scene, which calls back into the
 * touch functors here. Destruction is deferred: a marked object stays in the pool, unheard, until
 * check_destroy.
 */
#include "world/world_scene.h"

#include <algorithm>
#include <cmath>

#include "collision/collision_matrix_utility.h"
#include "math/float_utility.h"
#include "renderer/renderer_base.h"

namespace zlt::world {

namespace {

using World_object = World_scene::World_object;

// Only an object that lives and is marked is skipped; templates never are.
bool skipped(const World_object& o) { return o.reference.is_available() && o.destroy_called != 0; }

// touch must point at an Event_touch, as touch_input passes. The event's flag is returned even if
// no behaviour ran, so a behaviour steers the answer by changing event.unhandled.
template <class Call>
int deliver(World_object* owner, void* touch, Call call) {
    framework::Event_touch& event = *static_cast<framework::Event_touch*>(touch);
    if (owner != nullptr && !skipped(*owner) && owner->behavior) call(*owner->behavior, event);
    return event.unhandled;
}

// Detection runs before the frame's destroy pass: a marked object hears no
// more, as for steps and touches.
void tell_collision(World_object* receiver, World_object* other) {
    // Only the receiver is tested: if one of a pair is marked, it hears nothing, but the other is
    // still told.
    if (receiver == nullptr || skipped(*receiver) || !receiver->behavior) return;
    World_object_event_collision event;
    event.object = receiver;
    event.collision = receiver->collision_2d_reference;
    event.other = other;
    if (other != nullptr) event.other_collision = other->collision_2d_reference;
    receiver->behavior->on_collision(event);
}

}  // namespace

int World_scene::Touch_down::on_touch(World_object* owner, void* touch) {
    return deliver(owner, touch, [](World_object_behavior_base& b, framework::Event_touch& e) { b.on_touch_down(e); });
}
int World_scene::Touch_move::on_touch(World_object* owner, void* touch) {
    return deliver(owner, touch, [](World_object_behavior_base& b, framework::Event_touch& e) { b.on_touch_move(e); });
}
int World_scene::Touch_up::on_touch(World_object* owner, void* touch) {
    return deliver(owner, touch, [](World_object_behavior_base& b, framework::Event_touch& e) { b.on_touch_up(e); });
}

void World_scene::Collision_behavior::on_collision(collision::Collision_2d* a, collision::Collision_2d* b) {
    // Both owners are read first: the first report may free b's slot.
    World_object* first = a->owner;
    World_object* second = b->owner;
    tell_collision(first, second);
    tell_collision(second, first);
}

World_scene::World_scene() : object_tree(64) {}

World_scene::~World_scene() {}

int World_scene::init(renderer::Renderer_base* r) {
    renderer = r;
    sprite_renderer.renderer = r;
    renderer::Renderer_base::Screen_size screen;
    if (r != nullptr) screen = r->get_screen_size();

    default_space.reset(new World_space());
    spaces["default"] = default_space;

    World_object tpl;
    tpl.set_transform_2d_reference(transform_2d_pool.new_item(geometry::Transform_2d()));
    tpl.set_sprite_reference(sprite_renderer.add_sprite(renderer::Sprite()));
    default_space->root = new_item(tpl);

    // The root exists before its space has an index, so the index is written to its transform
    // afterwards and announced with space_index_change.
    default_space->index = next_space_index;
    geometry::Transform_2d& root_transform = default_space->root->value.transform_2d_reference->value;
    root_transform.space_index = default_space->index;
    root_transform.space_index_change();
    ++next_space_index;

    World_viewport& viewport = viewports["default"];
    viewport = World_viewport();
    // Keeping this address is sound because std::map does not move its elements when others are
    // inserted.
    default_viewport = &viewport;
    viewport.space = default_space;
    viewport.width = screen.x;
    viewport.height = screen.y;
    // With this viewport alone in the map, 1 - 1 gives z_order 0.
    viewport.z_order = static_cast<uint32_t>(viewports.size() - 1);
    default_space->viewport = &viewport;
    return 1;
}

World_scene::Reference World_scene::new_item(const World_object& tpl) {
    Reference node = object_tree.new_item();
    World_object& o = node->value;
    o = tpl;
    // Both fields must follow the copy, which would overwrite them with the template's. The scene
    // must also be set before a transform is supplied below, or set_reference_list would return
    // without filing the sprite and shape.
    o.scene = this;
    o.reference = node;
    if (!o.transform_2d_reference.is_available())
        o.set_transform_2d_reference(transform_2d_pool.new_item(geometry::Transform_2d()));
    return node;
}

void World_scene::step() {
    for (auto& entry : spaces) {
        World_object::walk(entry.second->root, [](World_object& o) {
            // Returning true still enters the children, so an unmarked object added below a marked
            // one keeps stepping until the destroy pass.
            if (skipped(o) || !o.behavior) return true;
            // Hold the behaviour: on_step may replace the object's.
            boost::shared_ptr<World_object_behavior_base> b = o.behavior;
            if (b->init_called == 0) {
                b->on_init();
                b->init_called = 1;
            }
            b->on_step();
            return true;
        });
    }
}

void World_scene::render_doing_viewport(World_viewport* viewport) {
    if (viewport == nullptr || !viewport->space) return;
    if (renderer != nullptr)
        renderer->set_viewport(graphics::Rect<uint32_t>(viewport->x, viewport->y, viewport->width, viewport->height));
    sprite_renderer.view_matrix = viewport->view_matrix;
    sprite_renderer.current_space = viewport->space->index;
    World_object::walk(viewport->space->root, [](World_object& o) {
        if (skipped(o) || !o.behavior) return true;
        boost::shared_ptr<World_object_behavior_base> b = o.behavior;
        b->on_prerender();
        return true;
    });
    // Runs between the hooks and the drawing, so an object destroyed in on_prerender is gone
    // before this render. It covers the whole pool, not just this viewport's space.
    check_destroy();
    sprite_renderer.render();
}

void World_scene::check_destroy() {
    Object_tree::Pool& pool = object_tree.pool;
    if (pool.empty()) return;
    for (uint32_t i = 0; i < pool.slot_count(); ++i) {
        // Scanning slots rather than trees also finds marked objects that hang below no root.
        // Slots already freed along with an ancestor are no longer live and are passed over.
        if (pool.infos[i].live != 1) continue;
        World_object& o = pool.item_at(i).value;
        if (!o.reference.is_available() || o.destroy_called == 0) continue;
        Reference self = o.reference;
        // Descendants first lose their components and behaviours, so only the
        // object's own behaviour hears on_remove when the tree lets go.
        Object_tree::Traverser walker(self);
        while (!walker.is_end()) {
            walker.move_next();
            // State 1 means the walk is leaving a node, so children are stripped before their
            // parent. The object itself is left out, keeping its behaviour for the release below.
            if (walker.state == 1 && walker.current.index != self.index) walker.current->value.on_release();
        }
        self.release();
    }
}

// Numbers each space's transforms in pre-order, parents before children: root 0, first child 1,
// that child's child 2, second child 3. Counting restarts per space, so orders compare only within
// one.
void World_scene::reset_tree_order() {
    for (auto& entry : spaces) {
        const Reference& root = entry.second->root;
        if (!root.is_available() || !root->value.transform_2d_reference.is_available()) continue;
        geometry::Transform_2d::Reference top = root->value.transform_2d_reference;
        geometry::Transform_2d::Tree_pool::Traverser walker(top);
        int32_t order = 0;
        // The root is numbered here because the loop moves on before it looks at a node.
        walker.current->value.tree_order = order++;
        while (!walker.is_end()) {
            walker.move_next();
            if (walker.state == 0) walker.current->value.tree_order = order++;
        }
    }
}

void World_scene::touch_input(framework::Event_touch& touch) {
    if (sprite_renderer.renderer == nullptr) return;
    reset_tree_order();
    sorted_viewports.clear();
    for (auto& entry : viewports) sorted_viewports.push_back(&entry.second);
    // Highest z_order comes first; the stable sort leaves equal ones in the map's name order.
    std::stable_sort(sorted_viewports.begin(), sorted_viewports.end(), zorder_greater);

    int64_t screen_height = sprite_renderer.renderer->get_screen_size().y;
    int64_t tx = touch.x;
    // Flips y to count from the bottom: on a screen 600 high, touch.y 100 becomes 500.
    int64_t ty = screen_height - touch.y;
    World_viewport* viewport = nullptr;
    for (World_viewport* v : sorted_viewports) {
        if (v->enabled == 0 || !v->space || tx < 0 || ty < 0) continue;
        if (v->x <= tx && tx <= static_cast<int64_t>(v->x) + v->width && v->y <= ty &&
            ty <= static_cast<int64_t>(v->y) + v->height) {
            // The first match takes the touch, and lower viewports do not get it even if nothing
            // here is hit.
            viewport = v;
            break;
        }
    }
    if (viewport == nullptr) return;
    // A view scaled to nothing maps no pixel to the world.
    if (!collision::Collision_matrix_utility::is_invertible(viewport->view_matrix)) return;
    collision_scene.current_space_index = viewport->space->index;

    // Measured from the viewport's centre: with x 0 and width 800, tx 500 becomes 100.
    math::Vector3 p(static_cast<float>(tx) - static_cast<float>(viewport->x) - viewport->width / 2.0f,
                    static_cast<float>(ty) - static_cast<float>(viewport->y) - viewport->height / 2.0f, 0.0f);
    math::Matrix4x4 inverse;
    math::Matrix4x4::affine_inverse(viewport->view_matrix, inverse);
    math::Vector3 w;
    math::Matrix4x4::transform(inverse, p, w);
    math::Matrix4x4 linear = viewport->view_matrix;
    // Clears the translation, so the half size below is converted as a length, not as a position.
    linear.m[3] = linear.m[7] = linear.m[11] = 0.0f;
    math::Matrix4x4::affine_inverse(linear, inverse);
    math::Vector3 h;
    math::Matrix4x4::transform(inverse, math::Vector3(viewport->width / 2.0f, viewport->height / 2.0f, 0.0f), h);

    framework::Event_touch copy = touch;
    // Shifts the world point to a top-left origin in world units. In an 800 by 600 viewport at the
    // origin of a 600-high screen, touch (500, 100) gives w (100, 200) and h (400, 300) under an
    // identity view, hence (500, 100) again; a view scaled by 2 gives (250, 50).
    copy.x = math::Float_utility::truncate(w.x + h.x);
    copy.y = math::Float_utility::truncate(h.y - w.y);
    // Picking uses the centre-based world point, while behaviours read the shifted coordinates in
    // the copy.
    math::Vector2 point(w.x, w.y);
    switch (copy.phase) {
        case framework::Event_touch::Phase::Down:
            collision_scene.find_include_point_all_gui<Touch_down>(point, &copy);
            break;
        case framework::Event_touch::Phase::Move:
            collision_scene.find_include_point_all_gui<Touch_move>(point, &copy);
            break;
        case framework::Event_touch::Phase::Up:
            collision_scene.find_include_point_all_gui<Touch_up>(point, &copy);
            break;
        default:
            break;
    }
    // Only the flag goes back; the caller's event keeps its screen coordinates.
    touch.unhandled = copy.unhandled;
}

bool World_scene::zorder_greater(World_viewport* a, World_viewport* b) { return a->z_order > b->z_order; }

}  // namespace zlt::world
