#pragma once
// A real interpreter, one sprite record and the sprite behaviour's part of a
// script frame: its current lists run, then its steps in type order.
#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/compile.h>
#include <mruby/hash.h>
#include <mruby/variable.h>

#include <memory>
#include <string>
#include <vector>

#include "game_basic/sprite/game_basic_object_sprite_info.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list_executor_template.h"
#include "mruby/mruby_wrapper.h"

namespace zlt::test {

class Sprite_command_fixture : public testing::Test {
protected:
    using List = game_basic::Game_basic_mruby_sprite_command_list;
    using Step_type = game_basic::Game_basic_mruby_sprite_command_step_type;

    void SetUp() override {
        wrapper.error_callback = &collect_report;
        wrapper.error_callback_data = &reports;
        ASSERT_TRUE(wrapper.open());
        ASSERT_EQ(executor.init(wrapper.mrb), 1);
        // The script side's part: the common table the script library reads.
        eval("ZoltaCommonTable = { fiber_mode: 0 }; $frame = 0; $sprite = Object.new");
        info.id = 7;
        // A bare record (no script-world object) counts in a frame of size 0;
        // the commands only see left-top corners, which start at (0, 0).
        info.set_left_top(math::Vector3(0.0f, 0.0f, 0.0f));
    }

    void TearDown() override { lists.clear(); }

    mrb_value eval(const std::string& text) {
        mrb_value result = mrb_load_string(wrapper.mrb, text.c_str());
        EXPECT_EQ(wrapper.mrb->exc, nullptr) << text;
        return result;
    }
    mrb_value global(const char* name) { return mrb_gv_get(wrapper.mrb, mrb_intern_cstr(wrapper.mrb, name)); }
    double global_float(const char* name) {
        mrb_value value = global(name);
        return mrb_float_p(value) ? mrb_float(value) : static_cast<double>(mrb_integer(value));
    }
    mrb_int global_int(const char* name) { return mrb_integer(global(name)); }

    // A list of `array_text` (Ruby), started as its kind's current list. The
    // Array is kept in a global so the collector leaves it alone.
    List& start_list(const std::string& array_text) {
        lists.push_back(std::make_unique<List>());
        List& list = *lists.back();
        list.wrapper = &wrapper;
        list.info = &info;
        list.executor = &executor;
        list.steps = &steps;
        list.sprite = global("$sprite");
        list.commands = eval("($lists ||= []) << (" + array_text + "); $lists.last");
        list.start_requested = 1;
        return list;
    }

    // One script frame; $frame counts them for the scripts.
    void frame() {
        eval("$frame += 1");
        for (auto& list : lists) list->run();
        for (auto it = steps.begin(); it != steps.end();) {
            if (!it->second->run())
                it = steps.erase(it);
            else
                ++it;
        }
    }

    static void collect_report(const std::string& text, void* data) {
        static_cast<std::vector<std::string>*>(data)->push_back(text);
    }

    std::vector<std::string> reports;
    mruby::Mruby_wrapper wrapper;
    List::Executor executor;
    game_basic::Game_basic_object_sprite_info info;
    List::Step_map steps;
    std::vector<std::unique_ptr<List>> lists;
};

}  // namespace zlt::test
