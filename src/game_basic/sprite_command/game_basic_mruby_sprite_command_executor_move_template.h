/*
 * Moves, turns and scales a sprite by a fixed amount per frame, and handles the list's waits,
 * looping and Proc calls. A motion command reads its arguments and installs a step; the step's run
 * then brings the sprite nearer to the target each frame and returns false on arrival. Steps are
 * held by type, so a new move replaces the move in progress but leaves a rotation or scale
 * running. A command on a list without info is skipped as done.
 */
#pragma once
#include <mruby.h>

#include <cmath>
#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "game_basic/sprite/game_basic_object_sprite_info.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_step_base.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_step_type.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_wait_frame_step_template.h"
#include "math/vector3.h"

namespace zlt::game_basic {

// Motion commands at a fixed speed, relative moves, motion waits, `loop` and
// `proc_call`. Each installs at most one step and is done at once, except the
// waits. Positions are left-top corners in script space.
template <class List>
class Game_basic_mruby_sprite_command_executor_move_template {
public:
    using Step_base = Game_basic_mruby_sprite_command_step_base;
    using Step_type = Game_basic_mruby_sprite_command_step_type;

    // Heads for a fixed corner in a straight line, at most v per run. The start is not stored:
    // each run measures from where the sprite is now, so a move made by other code only changes
    // the remaining path.
    class Move_step : public Step_base {
    public:
        Move_step(List* list, float x, float y, float v) : Step_base(list), x(x), y(y), v(v) {}
        Step_type::Enum get_type() const override { return Step_type::move; }
        bool run() override {
            Game_basic_object_sprite_info* info = this->list->info;
            if (info == nullptr) return false;
            const math::Vector3 l = info->get_script_left_top();
            const float dx = x - l.x, dy = y - l.y;
            // From (0, 0) to (30, 40) with v 20 the distance is 50, so the first run adds (12,
            // 16). The next reaches (24, 32), and the third has only 10 left and lands.
            const float d = std::sqrt(dx * dx + dy * dy);
            // Landing on the exact target avoids overshoot and rounding drift. For a v of 0 or
            // more it also catches a distance of 0, which would divide by zero below.
            if (d <= v) {
                info->set_left_top(math::Vector3(x, y, info->position.z));
                return false;
            }
            info->set_left_top(math::Vector3(l.x + v * (dx / d), l.y + v * (dy / d), info->position.z));
            return true;
        }
        float x, y, v;
    };

    // Turns straight along the number line, with no wrap at a full turn: from 350 to 10 the value
    // falls by 340 in all instead of rising by 20.
    class Rotation_step : public Step_base {
    public:
        Rotation_step(List* list, float r, float v) : Step_base(list), r(r), v(v) {}
        Step_type::Enum get_type() const override { return Step_type::rotation; }
        bool run() override {
            Game_basic_object_sprite_info* info = this->list->info;
            if (info == nullptr) return false;
            const float d = r - info->rotation;
            if (std::fabs(d) <= v) {
                info->set_rotation(r);
                return false;
            }
            // The sign of the difference picks the direction, so v is a plain speed and need not
            // be negative to turn back.
            const float next = d < 0.0f ? info->rotation - v : info->rotation + v;
            info->set_rotation(next);
            return true;
        }
        float r, v;
    };

    // Treats the x and y scale as a point moving at v, so both reach the target together. From (1,
    // 1) to (4, 5) with v 2 the distance is 5 and the first run gives (2.2, 2.6). The z scale is
    // kept.
    class Scale_step : public Step_base {
    public:
        Scale_step(List* list, float x, float y, float v) : Step_base(list), x(x), y(y), v(v) {}
        Step_type::Enum get_type() const override { return Step_type::scale; }
        bool run() override {
            Game_basic_object_sprite_info* info = this->list->info;
            if (info == nullptr) return false;
            const math::Vector3 s = info->scale;
            const float dx = x - s.x, dy = y - s.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d <= v) {
                info->set_scale(math::Vector3(x, y, s.z));
                return false;
            }
            info->set_scale(math::Vector3(s.x + v * (dx / d), s.y + v * (dy / d), s.z));
            return true;
        }
        float x, y, v;
    };

    static int move(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const float x = list->get_float(entry, "x");
        const float y = list->get_float(entry, "y");
        const float v = list->get_float(entry, "v");
        list->set_step(boost::shared_ptr<Step_base>(new Move_step(list, x, y, v)));
        return 1;
    }

    // The offset becomes a fixed target when the command runs, based on the corner at that moment:
    // (10, 20) moved by (5, -5) heads for (15, 15). A move cut short by this one does not add its
    // unfinished part.
    static int move_by(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const math::Vector3 l = list->info->get_script_left_top();
        const float x = list->get_float(entry, "x");
        const float y = list->get_float(entry, "y");
        const float v = list->get_float(entry, "v");
        list->set_step(boost::shared_ptr<Step_base>(new Move_step(list, l.x + x, l.y + y, v)));
        return 1;
    }

    static int rotation(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const float r = list->get_float(entry, "r");
        const float v = list->get_float(entry, "v");
        list->set_step(boost::shared_ptr<Step_base>(new Rotation_step(list, r, v)));
        return 1;
    }

    // Adds to the current rotation, not to the target of a rotation step still in progress.
    static int rotation_by(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const float r0 = list->info->rotation;
        const float r = list->get_float(entry, "r");
        const float v = list->get_float(entry, "v");
        list->set_step(boost::shared_ptr<Step_base>(new Rotation_step(list, r0 + r, v)));
        return 1;
    }

    static int scale(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const float x = list->get_float(entry, "x");
        const float y = list->get_float(entry, "y");
        const float v = list->get_float(entry, "v");
        list->set_step(boost::shared_ptr<Step_base>(new Scale_step(list, x, y, v)));
        return 1;
    }

    // The change is added, not multiplied: a scale of 2 with x 0.5 heads for 2.5.
    static int scale_by(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const math::Vector3 s0 = list->info->scale;
        const float x = list->get_float(entry, "x");
        const float y = list->get_float(entry, "y");
        const float v = list->get_float(entry, "v");
        list->set_step(boost::shared_ptr<Step_base>(new Scale_step(list, s0.x + x, s0.y + y, v)));
        return 1;
    }

    // Looks only at the step types, so an endless move_dir, rotation_dir or scale_dir holds the
    // list here until its step is replaced or removed. A motion_wait step does not count as
    // motion.
    static int wait_motion(List* list, mrb_value) {
        if (list->steps == nullptr) return 1;
        const auto& steps = *list->steps;
        const bool moving = steps.count(Step_type::move) != 0 || steps.count(Step_type::rotation) != 0 ||
                            steps.count(Step_type::scale) != 0;
        return moving ? 0 : 1;
    }

    // The lists run before the steps in a frame, so a wait of N frames is
    // not done in N frames and done in the next.
    static int wait_frame_motion(List* list, mrb_value entry) {
        using Wait = Game_basic_mruby_sprite_command_wait_frame_step_template<List, Step_type::motion_wait>;
        return Wait::wait(list, "wait_frame_motion", [list, entry] {
            // The plain conversion: a Proc here is not called.
            return list->plain_to_int(list->get_value(entry, "frame"));
        });
    }

    // Follows Ruby truth: nil, false or a missing key turns looping off, while 0 turns it on. The
    // list reads the flag when it reaches its end.
    static int loop(List* list, mrb_value entry) {
        list->loop = mrb_test(list->get_value(entry, "loop")) ? 1 : 0;
        return 1;
    }

    static int proc_call(List* list, mrb_value entry) {
        const mrb_value proc = list->get_value(entry, "proc");
        // The Proc's result is dropped and the command is done either way, so a failed call does
        // not hold the list.
        if (mrb_test(proc)) list->call_proc(proc);
        return 1;
    }
};

}  // namespace zlt::game_basic
