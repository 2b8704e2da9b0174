/*
 * Carries out the script commands that pick a sheet cell, time it, and set the size and pivot of
 * the sprite's quad. Each command reads its arguments from the entry Hash through the list, writes
 * the sprite's info at once and returns 1 for done; only the waits can return 0, which keeps the
 * list on the same entry. Timing goes through the list's steps, held by type, so showing a cell
 * and waiting for it are separate commands that meet at the animation_cell type.
 */
#pragma once
#include <mruby.h>

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "game_basic/sprite/game_basic_object_sprite_info.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_step_base.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_step_type.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_wait_frame_step_template.h"
#include "math/vector2.h"
#include "mruby/mruby_utility_template.h"
#include "mruby/mruby_wrapper.h"

namespace zlt::game_basic {

// Sprite-sheet animation and the geometry of the drawn quad.
template <class List>
class Game_basic_mruby_sprite_command_executor_animation_template {
public:
    using Step_base = Game_basic_mruby_sprite_command_step_base;
    using Step_type = Game_basic_mruby_sprite_command_step_type;
    using Utility = mruby::Mruby_utility_template<mruby::Mruby_wrapper>;

    // The cell is selected by the command; the step only times how long it shows.
    class Copy_rect_step : public Step_base {
    public:
        Copy_rect_step(List* list, int32_t count) : Step_base(list), count(count) {}
        Step_type::Enum get_type() const override { return Step_type::animation_cell; }
        // Returns true while frames are left after this one. A count of 3 gives true, true, false,
        // so it lasts three runs; a count of 0 or less ends on its first run without counting
        // further down.
        bool run() override {
            if (count <= 0) return false;
            --count;
            return count > 0;
        }
        int32_t count;
    };

    // The cell changes at once, and the new step replaces a cell step still counting, so a second
    // copy_rect without a wait between cuts the first one short. A src that is no Array reads as
    // column 0, row 0.
    static int copy_rect(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const int32_t frames = Utility::float_to_int(list->get_float(entry, "frame"));
        const mrb_value src = list->get_value(entry, "src");
        const int32_t column = list->mrb_value_to_int(list->get_mrb(), list->get_element(src, 0));
        const int32_t row = list->mrb_value_to_int(list->get_mrb(), list->get_element(src, 1));
        list->info->copy_rect(column, row);
        list->set_step(boost::shared_ptr<Step_base>(new Copy_rect_step(list, frames)));
        return 1;
    }

    // Holds the list while a cell step is present. With no step map there is nothing to wait for.
    static int wait_animation(List* list, mrb_value) {
        if (list->steps == nullptr) return 1;
        return list->steps->count(Step_type::animation_cell) != 0 ? 0 : 1;
    }

    // Has a step type of its own, so this wait does not displace the cell step that may be
    // counting beside it.
    static int wait_frame_animation(List* list, mrb_value entry) {
        using Wait = Game_basic_mruby_sprite_command_wait_frame_step_template<List, Step_type::animation_wait>;
        return Wait::wait(list, "wait_frame_animation", [list, entry] { return list->get_int(entry, "frame"); });
    }

    // The next copy_rect uses the new cell size; nothing shows before.
    static int src_size(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const mrb_value size = list->get_value(entry, "size");
        // Height is converted before width, so if both elements are Procs, the second one is
        // called first.
        const float height = list->mrb_value_to_float(list->get_mrb(), list->get_element(size, 1));
        const float width = list->mrb_value_to_float(list->get_mrb(), list->get_element(size, 0));
        list->info->source_size = math::Vector2(width, height);
        return 1;
    }

    static int dest_size(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const mrb_value size = list->get_value(entry, "size");
        const float height = list->mrb_value_to_float(list->get_mrb(), list->get_element(size, 1));
        const float width = list->mrb_value_to_float(list->get_mrb(), list->get_element(size, 0));
        list->info->destination_size = math::Vector2(width, height);
        // The rectangle is derived from the size, so it must be recalculated after the assignment
        // or the quad would keep its old shape.
        list->info->calc_destination_rect();
        return 1;
    }

    // The pivot moves inside the quad; the pivot's place in the world stays.
    static int offset(List* list, mrb_value entry) {
        if (list->info == nullptr) return 1;
        const mrb_value position = list->get_value(entry, "position");
        const float y = list->mrb_value_to_float(list->get_mrb(), list->get_element(position, 1));
        const float x = list->mrb_value_to_float(list->get_mrb(), list->get_element(position, 0));
        list->info->center_offset = math::Vector2(x, y);
        list->info->calc_destination_rect();
        return 1;
    }
};

}  // namespace zlt::game_basic
