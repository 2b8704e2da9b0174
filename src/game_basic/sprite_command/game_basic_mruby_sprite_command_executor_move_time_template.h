/*
 * Moves, turns and scales a sprite over a given number of frames, or by a constant change per
 * frame without end. Commands turn their arguments into a target and count, or into a change, and
 * install a step; the step's run applies one frame of it. The timed steps share one countdown and
 * divide the way still left by the frames still left, so they need no stored start. They use the
 * same step types as the fixed-speed steps, so either kind replaces the other.
 */
#pragma once
#include <mruby.h>

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "game_basic/sprite/game_basic_object_sprite_info.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_step_base.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_step_type.h"
#include "math/vector3.h"
#include "mruby/mruby_utility_template.h"
#include "mruby/mruby_wrapper.h"

namespace zlt::game_basic {

// Motion commands timed in frames (the target is reached after exactly the
// frame count of runs) and endless ones (a change per frame until replaced).
template <class List>
class Game_basic_mruby_sprite_command_executor_move_time_template {
public:
    using Step_base = Game_basic_mruby_sprite_command_step_base;
    using Step_type = Game_basic_mruby_sprite_command_step_type;
    using Utility = mruby::Mruby_utility_template<mruby::Mruby_wrapper>;

    // Counts one of the frames left: false on the last one, which lands on the
    // target; otherwise `before` is how many were left, this frame covering
    // 1 / before of the way.
    static bool count_frame(uint32_t& count, uint32_t& before) {
        // A count of 3 gives before 3, 2 and 1, with true, true and false: a third of the way,
        // then half of the rest, then the landing.
        before = count;
        // The test keeps a count of 0 from wrapping round to the largest unsigned value; such a
        // step lands on its first run.
        if (count != 0) --count;
        return count != 0;
    }

    // Reaches a corner at an even pace. From x 0 to 90 in 3 frames it stands at 30, then 30 + 60 /
    // 2 = 60, then 90. If other code moves the sprite meanwhile, the remaining frames absorb the
    // difference and it still arrives on time.
    class Move_frame_step : public Step_base {
    public:
        Move_frame_step(List* list, float x, float y, uint32_t count) : Step_base(list), x(x), y(y), count(count) {}
        Step_type::Enum get_type() const override { return Step_type::move; }
        bool run() override {
            Game_basic_object_sprite_info* info = this->list->info;
            if (info == nullptr) return false;
            uint32_t before = 0;
            // Each call uses up a frame, so it must run exactly once per run.
            if (!count_frame(count, before)) {
                info->set_left_top(math::Vector3(x, y, info->position.z));
                return false;
            }
            // Only reached with before at 2 or more, so the division is never by zero.
            const float k = 1.0f / static_cast<float>(before);
            const math::Vector3 l = info->get_script_left_top();
            info->set_left_top(math::Vector3(l.x + (x - l.x) * k, l.y + (y - l.y) * k, info->position.z));
            return true;
        }
        float x, y;
        uint32_t count;
    };

    // Takes the plain difference without wrapping at a full turn: 0 to -90 in 3 frames gives -30,
    // -60, -90.
    class Rotation_frame_step : public Step_base {
    public:
        Rotation_frame_step(List* list, float r, uint32_t count) : Step_base(list), r(r), count(count) {}
        Step_type::Enum get_type() const override { return Step_type::rotation; }
        bool run() override {
            Game_basic_object_sprite_info* info = this->list->info;
            if (info == nullptr) return false;
            uint32_t before = 0;
            if (!count_frame(count, before)) {
                info->set_rotation(r);
                return false;
            }
            const float next = info->rotation + (r - info->rotation) / static_cast<float>(before);
            info->set_rotation(next);
            return true;
        }
        float r;
        uint32_t count;
    };

    // Scales x and y by the same share of their own remaining way, so both arrive on the last
    // frame.
    class Scale_frame_step : public Step_base {
    public:
        Scale_frame_step(List* list, float x, float y, uint32_t count) : Step_base(list), x(x), y(y), count(count) {}
        Step_type::Enum get_type() const override { return Step_type::scale; }
        bool run() override {
            Game_basic_object_sprite_info* info = this->list->info;
            if (info == nullptr) return false;
            uint32_t before = 0;
            // Read before the countdown because both the landing and the partial step need the
            // current z scale.
            const math::Vector3 s = info->scale;
            if (!count_frame(count, before)) {
                info->set_scale(math::Vector3(x, y, s.z));
                return false;
            }
            const float k = 1.0f / static_cast<float>(before);
            info->set_scale(math::Vector3(s.x + (x - s.x) * k, s.y + (y - s.y) * k, s.z));
            return true;
        }
        float x, y;
        uint32_t count;
    };

    // Adds the same change on each run and has no target, so it returns true as long as the
    // sprite's info exists. Another step of the move type, timed or fixed-speed, takes its place;
    // to halt it a script can install a move with a zero change or a reachable target.
    class Move_dir_step : public Step_base {
    public:
        Move_dir_step(List* list, float dx, float dy) : Step_base(list), dx(dx), dy(dy) {}
        Step_type::Enum get_type() const override { return Step_type::move; }
        bool run() override {
            Game_basic_object_sprite_info* info = this->list->info;
            if (info == nullptr) return false;
            const math::Vector3 l = info->get_script_left_top();
            info->set_left_top(math::Vector3(l.x + dx, l.y + dy, info->position.z));
            return true;
        }
        float dx, dy;
    };

    // The rotation keeps growing or shrinking with no wrap here, so a later rotation to a small
    // value may unwind many turns.
    class Rotation_dir_step : public Step_base {
    public:
        Rotation_dir_step(List* list, float dr) : Step_base(list), dr(dr) {}
        Step_type::Enum get_type() const override { return Step_type::rotation; }
        bool run() override {
            Game_basic_object_sprite_info* info = this->list->info;
            if (info == nullptr) return false;
            const float next = info->rotation + dr;
            info->set_rotation(next);
            return true;
        }
        float dr;
    };

    // Changes the scale by a fixed sum, not a factor, and sets no limit: a negative change takes
    // it through 0 and below.
    class Scale_dir_step : public Step_base {
    public:
        Scale_dir_step(List* list, float dx, float dy) : Step_base(list), dx(dx), dy(dy) {}
        Step_type::Enum get_type() const override { return Step_type::scale; }
        bool run() override {
            Game_basic_object_sprite_info* info = this->list->info;
            if (info == nullptr) return false;
            const math::Vector3 s = info->scale;
            info->set_scale(math::Vector3(s.x + dx, s.y + dy, s.z));
            return true;
        }
        float dx, dy;
    };

    // A frame value of 1 puts the sprite on the target at the step's first run. Values below 1 are
    // raised to 1 by frame_count, with a warning that carries the command name given here.
    static int move_frame(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const float x = list->get_float(entry, "x");
        const float y = list->get_float(entry, "y");
        const uint32_t count = list->frame_count(list->get_int(entry, "frame"), "move_frame");
        list->set_step(boost::shared_ptr<Step_base>(new Move_frame_step(list, x, y, count)));
        return 1;
    }

    // The target is fixed now, from the present corner: at (10, 20), x 5 and y -5 lead to (15,
    // 15), whatever moves the sprite before the step ends.
    static int move_frame_by(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const math::Vector3 l = list->info->get_script_left_top();
        const float x = list->get_float(entry, "x");
        const float y = list->get_float(entry, "y");
        const uint32_t count = list->frame_count(list->get_int(entry, "frame"), "move_frame_by");
        list->set_step(boost::shared_ptr<Step_base>(new Move_frame_step(list, l.x + x, l.y + y, count)));
        return 1;
    }

    static int rotation_frame(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const float r = list->get_float(entry, "r");
        // The frame value is read as a float and converted by the utility here, unlike the move
        // and scale commands, which ask the list for an int.
        const int frames = Utility::float_to_int(list->get_float(entry, "frame"));
        const uint32_t count = list->frame_count(frames, "rotation_frame");
        list->set_step(boost::shared_ptr<Step_base>(new Rotation_frame_step(list, r, count)));
        return 1;
    }

    static int rotation_frame_by(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        // Taken before the arguments are read, so the sum below starts from the rotation the
        // sprite had when the command began.
        const float r0 = list->info->rotation;
        const float r = list->get_float(entry, "r");
        const int frames = Utility::float_to_int(list->get_float(entry, "frame"));
        const uint32_t count = list->frame_count(frames, "rotation_frame_by");
        list->set_step(boost::shared_ptr<Step_base>(new Rotation_frame_step(list, r0 + r, count)));
        return 1;
    }

    static int scale_frame(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const float x = list->get_float(entry, "x");
        const float y = list->get_float(entry, "y");
        const uint32_t count = list->frame_count(list->get_int(entry, "frame"), "scale_frame");
        list->set_step(boost::shared_ptr<Step_base>(new Scale_frame_step(list, x, y, count)));
        return 1;
    }

    // Adds to the scale: from (1, 1), x 0.5 and y 0 lead to (1.5, 1). An x and y of 0 hold the
    // present scale for the whole count.
    static int scale_frame_by(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const math::Vector3 s0 = list->info->scale;
        const float x = list->get_float(entry, "x");
        const float y = list->get_float(entry, "y");
        const uint32_t count = list->frame_count(list->get_int(entry, "frame"), "scale_frame_by");
        list->set_step(boost::shared_ptr<Step_base>(new Scale_frame_step(list, s0.x + x, s0.y + y, count)));
        return 1;
    }

    // The x and y are a change per frame, not a place: x 2 moves the sprite 20 to the right in 10
    // frames.
    static int move_dir(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const float x = list->get_float(entry, "x");
        const float y = list->get_float(entry, "y");
        list->set_step(boost::shared_ptr<Step_base>(new Move_dir_step(list, x, y)));
        return 1;
    }

    // Needs no frame count, since the step ends only by replacement, removal or loss of the
    // sprite's info.
    static int rotation_dir(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const float r = list->get_float(entry, "r");
        list->set_step(boost::shared_ptr<Step_base>(new Rotation_dir_step(list, r)));
        return 1;
    }

    // A change of 0 in both directions still leaves a scale step in place, so wait_motion goes on
    // holding the list.
    static int scale_dir(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const float x = list->get_float(entry, "x");
        const float y = list->get_float(entry, "y");
        list->set_step(boost::shared_ptr<Step_base>(new Scale_dir_step(list, x, y)));
        return 1;
    }
};

}  // namespace zlt::game_basic
