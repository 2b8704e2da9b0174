#pragma once
// A real script host (its interpreter; its worker gets no job, so the test
// thread runs the scripts), one sprite record and the sprite behaviour's part
// of a script frame: its current lists run, then its steps in type order.
#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/compile.h>
#include <mruby/hash.h>
#include <mruby/variable.h>

#include <memory>
#include <string>
#include <vector>

#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/scene/root_scene_fixture.h"
#include "game_basic/sprite/game_basic_object_sprite_info.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list.h"
#include "game_basic/sprite_command/game_basic_mruby_sprite_command_list_executor_template.h"
#include "mruby/mruby_wrapper.h"

namespace zlt::test {

class Sprite_command_fixture : public testing::Test {
protected:
    using Host = game_basic::Game_basic_object_mruby;
    using List = game_basic::Game_basic_mruby_sprite_command_list;
    using Step_type = game_basic::Game_basic_mruby_sprite_command_step_type;

    void SetUp() override {
        root = std::make_unique<Test_root_scene>();
        root->step();
        host = root->get_default_object<Host>();
        mrb = host->get_mrb();
        ASSERT_NE(mrb, nullptr);
        // Reports counted here instead of going to the host's record.
        host->get_wrapper().error_callback = &collect_report;
        host->get_wrapper().error_callback_data = &reports;
        ASSERT_EQ(executor.init(mrb), 1);
        // The script API's part: its state with the common table the fiber
        // mode goes to, which the script library reads, and an engine-rooted
        // Hash for the Arrays.
        mrb_value table = eval("ZoltaCommonTable = { fiber_mode: 0 }");
        mrb_gc_register(mrb, table);
        auto made = std::make_unique<game_basic::Game_basic_mruby_common_state>(*host);
        state = made.get();
        state->common_table = mrb_obj_ptr(table);
        host->set_script_api(std::move(made));
        holder = mrb_hash_new(mrb);
        mrb_gc_register(mrb, holder);
        eval("$frame = 0; $sprite = Object.new");
        info.id = 7;
        // A bare record (no script-world object) counts in a frame of size 0;
        // the commands only see left-top corners, which start at (0, 0).
        info.set_left_top(math::Vector3(0.0f, 0.0f, 0.0f));
    }

    void TearDown() override {
        lists.clear();
        root.reset();
    }

    // The result is left out of the GC arena: what it needs, a caller roots.
    mrb_value eval(const std::string& text) {
        const int arena = mrb_gc_arena_save(mrb);
        mrb_value result = mrb_load_string(mrb, text.c_str());
        mrb_gc_arena_restore(mrb, arena);
        EXPECT_EQ(mrb->exc, nullptr) << text;
        return result;
    }
    mrb_value global(const char* name) { return mrb_gv_get(mrb, mrb_intern_cstr(mrb, name)); }
    double global_float(const char* name) {
        mrb_value value = global(name);
        return mrb_float_p(value) ? mrb_float(value) : static_cast<double>(mrb_integer(value));
    }
    mrb_int global_int(const char* name) { return mrb_integer(global(name)); }

    // A list of `array_text` (Ruby), started as its kind's current list. The
    // list roots its Array in `holder`; nothing of the script keeps it.
    List& start_list(const std::string& array_text) {
        lists.push_back(std::make_unique<List>());
        List& list = *lists.back();
        list.host = host;
        list.info = &info;
        list.executor = &executor;
        list.steps = &steps;
        list.sprite = global("$sprite");
        list.set_commands(eval(array_text), holder, mrb_fixnum_value(static_cast<mrb_int>(lists.size())));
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

    std::unique_ptr<Test_root_scene> root;
    Host* host = nullptr;
    game_basic::Game_basic_mruby_common_state* state = nullptr;
    mrb_state* mrb = nullptr;
    mrb_value holder = mrb_nil_value();
    std::vector<std::string> reports;
    List::Executor executor;
    game_basic::Game_basic_object_sprite_info info;
    List::Step_map steps;
    std::vector<std::unique_ptr<List>> lists;
};

}  // namespace zlt::test
