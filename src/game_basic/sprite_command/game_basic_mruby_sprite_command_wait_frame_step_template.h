#pragma once
#include <mruby.h>

#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "game_basic/sprite_command/game_basic_mruby_sprite_command_step_base.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_step_type.h"

namespace zlt::game_basic {

// A frame wait of one kind (motion or animation): counts down once per frame.
template <class List, Game_basic_mruby_sprite_command_step_type::Enum Type>
class Game_basic_mruby_sprite_command_wait_frame_step_template : public Game_basic_mruby_sprite_command_step_base {
public:
    using Step_base = Game_basic_mruby_sprite_command_step_base;
    using Step_type = Game_basic_mruby_sprite_command_step_type;

    Game_basic_mruby_sprite_command_wait_frame_step_template(List* list, uint32_t count)
        : Step_base(list), count(count) {}
    Step_type::Enum get_type() const override { return Type; }
    bool run() override {
        if (count == 0) return false;
        --count;
        return count != 0;
    }

    // The command `command`: done (nonzero) once its wait has run out. The
    // frames are read by `frames()` only when no wait of this kind runs, so
    // a Proc behind them is called once per wait.
    template <class Frames>
    static int wait(List* list, const char* command, Frames frames) {
        if (list->steps == nullptr) return 1;
        auto& steps = *list->steps;
        auto found = steps.find(Type);
        if (found == steps.end()) {
            const uint32_t count = list->wait_count(frames(), command);
            found = steps.emplace(Type, boost::shared_ptr<Step_base>(
                                            new Game_basic_mruby_sprite_command_wait_frame_step_template(list, count)))
                        .first;
        }
        auto* step = dynamic_cast<Game_basic_mruby_sprite_command_wait_frame_step_template*>(found->second.get());
        if (step == nullptr || step->count < 2) {
            steps.erase(found);
            return 1;
        }
        return 0;
    }

    uint32_t count;
};

}  // namespace zlt::game_basic
