#include "game_basic/mruby/game_basic_mruby_utility.h"

#include <mruby/array.h>

#include <string>

#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby_common/script_fixture.h"

namespace zlt::test {
namespace {

using game_basic::Game_basic_mruby_method;
using game_basic::Game_basic_mruby_utility;

mrb_value string_value(mrb_state* mrb, const std::string& text) {
    return mrb_str_new(mrb, text.data(), static_cast<mrb_int>(text.size()));
}

mrb_value argument(mrb_state* mrb) {
    mrb_value value = mrb_nil_value();
    mrb_get_args(mrb, "o", &value);
    return value;
}

mrb_value test_color(mrb_state* mrb, mrb_value) {
    return mrb_int_value(mrb, Game_basic_mruby_utility::mrb_value_to_color(mrb, argument(mrb)));
}

// [id, name] as get_project_id leaves them, from -1 and "unset".
mrb_value test_project_id(mrb_state* mrb, mrb_value) {
    int id = -1;
    std::string name = "unset";
    Game_basic_mruby_utility::get_project_id(mrb, id, name);
    mrb_value pair[] = {mrb_int_value(mrb, id), string_value(mrb, name)};
    return mrb_ary_new_from_values(mrb, 2, pair);
}

#define ZLT_TEST_METHOD(name, function)                                                                      \
    {"Object", name, ZLT_MRUBY_METHOD(function), Game_basic_mruby_method::Kind::instance, 1,                  \
     Game_basic_mruby_method::Thread::script}

const Game_basic_mruby_method test_methods[] = {
    ZLT_TEST_METHOD("zlt_color", test_color),
    ZLT_TEST_METHOD("zlt_project_id", test_project_id),
};

class Utility_test : public Script_fixture {
protected:
    void SetUp() override {
        Script_fixture::SetUp();
        Host* script_host = host;
        host->add_callback([script_host] { Game_basic_mruby_method::define(script_host->get_mrb(), test_methods); });
        ASSERT_TRUE(drain());
    }
};

TEST(Utility_local_path, SpreadsIdsOverBucketsOfTenThousand) {
    struct Row {
        int id;
        const char* kind;
        const char* path;
    };
    const Row rows[] = {
        {0, "k_", "R/k_0/k_0"},
        {9999, "k_", "R/k_0/k_9999"},
        {10000, "k_", "R/k_10000/k_10000"},
        {42, "material_", "R/material_0/material_42"},
        {10042, "material_", "R/material_10000/material_10042"},
        {-5, "material_", "R/material_0/material_-5"},
        {-10001, "k_", "R/k_-10000/k_-10001"},
        {2147483647, "k_", "R/k_2147480000/k_2147483647"},
    };
    for (const Row& row : rows) EXPECT_EQ(Game_basic_mruby_utility::get_local_path(row.id, "R", row.kind), row.path);
}

TEST_F(Utility_test, ColourTakesTheLowByteOfEachWholeNumber) {
    struct Row {
        const char* array;
        uint32_t colour;
    };
    const Row rows[] = {
        {"[255, 128, 0, 255]", 0xff0080ffu},
        {"[10, 20, 30]", 0x001e140au},
        {"[]", 0u},
        {"[1.9, 2.9, 3.9, 4.9]", 0x04030201u},
        {"['16', nil, 2, 3]", 0x03020010u},
        {"[300, -1]", 0x0000ff2cu},
        {"[2**32 + 5]", 5u},
        {"[-1.9, 256.5]", 0x0000ffu},
        {"[1e30, -1e30, 0.0 / 0.0]", 0x000000ffu},
        {"[1, 2, 3, 4, 5]", 0x04030201u},
    };
    for (const Row& row : rows)
        EXPECT_EQ(query(std::string("zlt_color(") + row.array + ")"), std::to_string(row.colour)) << row.array;
    EXPECT_EQ(query("zlt_color(5)"), "raised RuntimeError: a colour is an Array of numbers, not Integer (zolta)");
    EXPECT_EQ(query("zlt_color(nil)"), "raised RuntimeError: a colour is an Array of numbers, not NilClass (zolta)");
    EXPECT_EQ(query("zlt_color([BasicObject.new])").rfind("raised NoMethodError", 0), 0u);
}

TEST_F(Utility_test, ProjectIdComesFromTheCompiledCodesName) {
    ASSERT_TRUE(run("def zlt_in_a; zlt_project_id; end\n$block_a = proc { zlt_project_id }", "12345 7 :a.rb"));
    ASSERT_TRUE(run("def zlt_call(block); block.call; end", "12346 8 :b.rb"));
    ASSERT_TRUE(run("$system = zlt_project_id", "system:menu.rb"));
    ASSERT_TRUE(run("$menu = zlt_project_id", "0 start_menu :start.rb"));
    ASSERT_TRUE(run("$no_number = zlt_project_id", "12347 x :c.rb"));
    ASSERT_TRUE(run("$library = zlt_project_id", "zolta_basic"));
    // A fiber's frames end at its own base frame.
    ASSERT_TRUE(run("Fiber.new { $fiber = zlt_project_id }.resume", "12348 9 :f.rb"));
    struct Row {
        const char* expression;
        const char* answer;
    };
    const Row rows[] = {
        {"zlt_in_a", "[7, \"unset\"]"},
        {"zlt_call($block_a)", "[7, \"unset\"]"},
        {"[1, 2].map { zlt_call($block_a) }", "[[7, \"unset\"], [7, \"unset\"]]"},
        {"zlt_call(proc { zlt_project_id })", "[-1, \"unset\"]"},
        {"$system", "[-1, \"unset\"]"},
        {"$menu", "[-1, \"start_menu\"]"},
        {"$no_number", "[0, \"unset\"]"},
        {"$library", "[-1, \"unset\"]"},
        {"$fiber", "[9, \"unset\"]"},
    };
    for (const Row& row : rows) EXPECT_EQ(query(row.expression), row.answer) << row.expression;
}

}  // namespace
}  // namespace zlt::test
