/*
 * Gives world tests a scene they can drive by hand and a text record of what its objects were
 * told. World_fixture connects renderer, scene and generator, and add creates an object with a
 * Recorder as its behaviour. Each callback of a Recorder appends a line to the fixture's one
 * journal, so the order between objects can be checked as well. A test sets up objects, moves or
 * touches them, and compares what take returns.
 */
#pragma once
// A world on a renderer that draws nothing, and a behaviour that writes what
// reaches it into a shared journal.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "collision/collision_scene.h"
#include "renderer/renderer_base.h"
#include "world/world_object_behavior_base.h"
#include "world/world_object_generator.h"
#include "world/world_scene.h"

namespace zlt::test {

using World_object = world::World_scene::World_object;
using Object_reference = world::World_scene::Reference;
using Journal = std::vector<std::string>;

class Recorder : public world::World_object_behavior_base {
public:
    Recorder(Journal* journal, std::string name) : journal(journal), name(std::move(name)) {}
    // Journals the moment of destruction, so a test can check when the last shared pointer to the
    // behaviour goes. The journal must still exist then.
    ~Recorder() override { note("gone"); }

    void on_add_child(World_object* parent) override {
        // A parent without a behaviour, or with one that is not a Recorder, is noted as "?".
        Recorder* p = parent != nullptr && parent->behavior ? dynamic_cast<Recorder*>(parent->behavior.get()) : nullptr;
        note("added under " + (p != nullptr ? p->name : std::string("?")));
    }
    void on_remove() override { note("remove"); }
    void on_init() override { note("init"); }
    void on_step() override {
        note("step");
        // Called after the note, so whatever the hook causes appears in the journal behind this
        // step.
        if (step_hook) step_hook();
    }
    void on_prerender() override { note("prerender"); }
    void on_touch_down(framework::Event_touch& e) override { touch("down", e); }
    void on_touch_move(framework::Event_touch& e) override { touch("move", e); }
    void on_touch_up(framework::Event_touch& e) override { touch("up", e); }
    void on_collision(world::World_object_event_collision& e) override {
        Recorder* other = e.other != nullptr && e.other->behavior ? dynamic_cast<Recorder*>(e.other->behavior.get())
                                                                  : nullptr;
        // An event should name the receiver's own object and shape as its first side. If either
        // differs, the line ends in "(not mine)" and a comparison with the expected text fails.
        bool mine = e.object == owner && e.collision.shape == owner->collision_2d_reference.shape;
        note(std::string("collide ") + (other != nullptr ? other->name : "?") + (mine ? "" : " (not mine)"));
    }

    // A line is the name, a space and the event, such as "A step". A null journal turns recording
    // off.
    void note(const std::string& what) {
        if (journal != nullptr) journal->push_back(name + " " + what);
    }

    Journal* journal;
    std::string name;
    // Nonzero makes this recorder claim each touch it gets by clearing the event's unhandled
    // field.
    int consume = 0;
    std::function<void()> step_hook;

private:
    void touch(const char* phase, framework::Event_touch& e) {
        note(std::string(phase) + " " + std::to_string(e.x) + "," + std::to_string(e.y));
        if (consume != 0) e.unhandled = 0;
    }
};

class World_fixture {
public:
    World_fixture() {
        renderer.set_screen_size(renderer::Renderer_base::Screen_size(800, 480));
        scene.init(&renderer);
        generator.scene = &scene;
    }

    // A new object under `parent` (the default space's root when empty), with
    // a recorder named `name` unless the name is empty.
    Object_reference add(const std::string& name, Object_reference parent = Object_reference()) {
        World_object tpl;
        Object_reference r = scene.new_item(tpl);
        // The behaviour is set before add_child, so the recorder is in place when the object is
        // added and can note it. The shared pointer takes over the raw one at once.
        if (!name.empty()) r->value.set_behavior(boost::shared_ptr<world::World_object_behavior_base>(recorder(name)));
        if (!parent.is_available()) parent = scene.default_space->root;
        parent->add_child(r);
        return r;
    }

    // The caller owns the result and has to hand it to a shared pointer. It keeps a pointer to
    // this fixture's journal.
    Recorder* recorder(const std::string& name) { return new Recorder(&journal, name); }

    // Null when the object has no behaviour or one of another type; the reference itself must be
    // valid.
    static Recorder* recorder_of(const Object_reference& r) { return dynamic_cast<Recorder*>(r->value.behavior.get()); }

    collision::Collision_scene::Collision_2d_reference attach_rect(const Object_reference& r,
                                                                  collision::Collision_2d_type::Enum type, float x,
                                                                  float y, float w, float h) {
        auto c = scene.collision_scene.new_item(collision::Collision_2d_shape_type::rect, type);
        // The shape gets its box before it is attached to the object, so the object never holds
        // one without its size.
        c.get_rect()->rect = collision::Collision_box(x, y, w, h);
        r->value.set_collision_2d_reference(c);
        return c;
    }

    collision::Collision_scene::Collision_2d_reference attach_circle(const Object_reference& r,
                                                                    collision::Collision_2d_type::Enum type, float x,
                                                                    float y, float radius) {
        auto c = scene.collision_scene.new_item(collision::Collision_2d_shape_type::circle, type);
        c.get_circle()->center = math::Vector2(x, y);
        c.get_circle()->radius = radius;
        r->value.set_collision_2d_reference(c);
        return c;
    }

    static geometry::Transform_2d& transform(const Object_reference& r) {
        return r->value.transform_2d_reference->value;
    }

    // Moves a transform and tells its subtree.
    static void move(const Object_reference& r, float x, float y) {
        geometry::Transform_2d& t = transform(r);
        t.x = x;
        t.y = y;
        // A transform still marked dirty gets its new position without another call to change.
        if (t.matrix_dirty == 0) t.change();
    }

    void touch(int phase, int x, int y, framework::Event_touch* out = nullptr) {
        framework::Event_touch e;
        e.phase = phase;
        e.x = x;
        e.y = y;
        scene.touch_input(e);
        // Copied after the scene has had the event, so the caller can see what was left in it,
        // such as unhandled.
        if (out != nullptr) *out = e;
    }

    // Swapping empties the journal, so each call returns only what was noted since the one before.
    Journal take() {
        Journal j;
        j.swap(journal);
        return j;
    }

    // Declared before the scene and so destroyed after it; recorders that die with the scene still
    // find a journal to write to. The renderer outlives the scene in the same way.
    Journal journal;
    renderer::Renderer_base renderer;
    world::World_scene scene;
    world::World_object_generator generator;
};

}  // namespace zlt::test
