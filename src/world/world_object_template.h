#pragma once
#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "collision/collision_2d_type.h"
#include "collision/collision_scene.h"
#include "geometry/transform_2d.h"
#include "renderer/sprite/sprite_renderer.h"
#include "system/log_type.h"
#include "system/logger.h"
#include "system/tree_pool.h"
#include "world/world_object_behavior_base.h"

namespace zlt::world {

// One node of a world's object tree. It holds references to its transform,
// sprite and collision shape, which always share the object's transform and
// sit in the lists of that transform's space, and a behaviour.
template <class Scene>
class World_object_template {
public:
    // Hooks of the object tree: keep components in step with the tree links.
    struct Behavior : system::Tree_pool_behavior {
        template <class Node>
        static void on_add_child(Node& parent, Node& child) {
            World_object_template::on_tree_add_child(parent.value, child.value);
        }
        template <class Node>
        static void on_detach(Node& node) {
            node.value.on_tree_detach();
        }
        template <class Node>
        static void on_release(Node& node) {
            node.value.on_release();
        }
    };

    using Tree_pool = system::Tree_pool<World_object_template, Behavior>;
    using Reference = typename Tree_pool::Reference;
    using Transform_reference = geometry::Transform_2d::Reference;
    using Sprite_reference = renderer::Sprite_renderer::Reference;
    using Collision_2d_reference = collision::Collision_scene::Collision_2d_reference;

    virtual ~World_object_template() = default;

    void set_transform_2d_reference(const Transform_reference& t) {
        transform_2d_reference = t;
        if (sprite_reference.is_available()) sprite_reference->transform = t;
        if (collision_2d_reference.is_available()) collision_2d_reference.set_transform_2d(t);
        set_reference_list();
    }

    void set_sprite_reference(const Sprite_reference& s) {
        if (sprite_reference.is_available()) sprite_reference->space_hook.unlink();
        sprite_reference = s;
        bool sprite = s.is_available();
        bool shape = collision_2d_reference.is_available();
        if (sprite && s->transform.is_available()) {
            transform_2d_reference = s->transform;
            if (shape) collision_2d_reference.set_transform_2d(transform_2d_reference);
        } else if (transform_2d_reference.is_available()) {
            if (sprite) s->transform = transform_2d_reference;
            if (shape) collision_2d_reference.set_transform_2d(transform_2d_reference);
        } else if (shape && collision_2d_reference.get_transform_2d().is_available()) {
            transform_2d_reference = collision_2d_reference.get_transform_2d();
            if (sprite) s->transform = transform_2d_reference;
        }
        set_reference_list();
    }

    void set_collision_2d_reference(Collision_2d_reference c) {
        if (collision_2d_reference.is_available()) collision_2d_reference->space_link.unlink();
        collision_2d_reference = c;
        bool shape = c.is_available();
        if (shape) c->owner = this;
        bool sprite = sprite_reference.is_available();
        if (transform_2d_reference.is_available()) {
            if (sprite) sprite_reference->transform = transform_2d_reference;
            if (shape) c.set_transform_2d(transform_2d_reference);
        } else if (sprite && sprite_reference->transform.is_available()) {
            transform_2d_reference = sprite_reference->transform;
            if (shape) c.set_transform_2d(transform_2d_reference);
        } else if (shape && c.get_transform_2d().is_available()) {
            transform_2d_reference = c.get_transform_2d();
            if (sprite) sprite_reference->transform = transform_2d_reference;
        }
        set_reference_list();
    }

    // Frees the shape now; the transform it used stays the object's.
    void release_collision_2d_reference() {
        if (!collision_2d_reference.is_available()) return;
        collision_2d_reference->space_link.unlink();
        collision_2d_reference.release();
    }

    // Files the sprite and the shape at the end of their lists in the
    // transform's space.
    void set_reference_list() {
        if (scene == nullptr || !transform_2d_reference.is_available()) return;
        int space = transform_2d_reference->value.get_space_index();
        if (sprite_reference.is_available())
            scene->sprite_renderer.get_space_list(space).push_back(sprite_reference->space_hook);
        if (collision_2d_reference.is_available()) file_shape(space);
    }

    void set_behavior(const boost::shared_ptr<World_object_behavior_base>& b) {
        if (behavior) behavior->owner = nullptr;
        if (b) b->owner = this;
        behavior = b;
    }

    // Marks the object and its subtree; the world's destroy pass frees them.
    // A marked object's subtree was marked with it, and what joined it since
    // is freed with it, so no walk enters it again: deleting a chain object by
    // object marks each once rather than the rest of the chain each time.
    void destroy() {
        if (destroy_called != 0) {
            system::Logger::log(system::Log_type::Info, "already traverser->destroy_called");
            return;
        }
        if (!reference.is_available()) {
            destroy_called = 1;
            return;
        }
        walk(reference, [](World_object_template& o) {
            if (o.destroy_called != 0) return false;
            o.destroy_called = 1;
            return true;
        });
    }

    // Run when the object's node is released.
    void on_release() {
        if (transform_2d_reference.is_available()) transform_2d_reference.release();
        if (sprite_reference.is_available()) sprite_reference.release();
        if (collision_2d_reference.is_available()) collision_2d_reference.release();
        // A behaviour that outlives the object must not point at a slot that
        // will hold another object.
        if (behavior && behavior->owner == this) behavior->owner = nullptr;
        behavior.reset();
    }

    bool is_destroyed() const { return reference.is_available() && destroy_called != 0; }

    // Pre-order walk of root's subtree; a visit returning false skips the
    // node's children. It ends early, rather than wander, when a visit
    // takes the current node out of the subtree or frees it.
    template <class Visit>
    static void walk(const Reference& root, Visit visit) {
        if (!root.is_available()) return;
        typename Tree_pool::Traverser walker(root);
        while (!walker.is_end()) {
            if (walker.state == 0 && !visit(walker.current->value)) {
                walker.state = 1;
                continue;
            }
            if (!walker.current.is_available() || !root.is_available()) return;
            if (walker.current.index != root.index && !walker.current->parent.is_available()) return;
            walker.move_next();
        }
    }

    int32_t destroy_called = 0;
    Scene* scene = nullptr;
    Reference reference;
    Transform_reference transform_2d_reference;
    Sprite_reference sprite_reference;
    Collision_2d_reference collision_2d_reference;
    boost::shared_ptr<World_object_behavior_base> behavior;

private:
    void file_shape(int space) {
        if (collision_2d_reference->collision_type == collision::Collision_2d_type::touch_area)
            scene->collision_scene.get_gui_space_list(space).push_back(collision_2d_reference->space_link);
        else
            scene->collision_scene.get_space_list(space).push_back(collision_2d_reference->space_link);
    }

    static void on_tree_add_child(World_object_template& parent, World_object_template& child) {
        if (parent.transform_2d_reference.is_available() && child.transform_2d_reference.is_available()) {
            geometry::Transform_2d& t = child.transform_2d_reference->value;
            parent.transform_2d_reference->add_child(child.transform_2d_reference);
            if (t.matrix_dirty == 0) t.change();
            int space = parent.transform_2d_reference->value.get_space_index();
            walk(child.reference, [space](World_object_template& o) {
                if (o.transform_2d_reference.is_available()) {
                    geometry::Transform_2d& ot = o.transform_2d_reference->value;
                    ot.space_index = space;
                    ot.space_index_change();
                }
                if (o.scene == nullptr) return true;
                if (o.sprite_reference.is_available())
                    o.scene->sprite_renderer.get_space_list(space).push_back(o.sprite_reference->space_hook);
                if (o.collision_2d_reference.is_available()) o.file_shape(space);
                return true;
            });
        }
        if (child.behavior) child.behavior->on_add_child(&parent);
    }

    // A detached subtree draws nothing and collides with nothing until it is
    // added again.
    void on_tree_detach() {
        if (behavior) behavior->on_remove();
        walk(reference, [](World_object_template& o) {
            if (o.sprite_reference.is_available()) o.sprite_reference->space_hook.unlink();
            if (o.collision_2d_reference.is_available()) o.collision_2d_reference->space_link.unlink();
            return true;
        });
        if (transform_2d_reference.is_available()) transform_2d_reference->remove();
    }
};

}  // namespace zlt::world
