// The game object with the real host, basic library and root scene: the
// start-up protocol of loading and on_init blocks (game and scene), the
// project switch, the error handler, require_code and the queries.
#include <mruby.h>

#include <string>
#include <vector>

#include "game_basic/mruby_common/game_fixture.h"
#include "game_basic/mruby_common/sprite_script_fixture.h"
#include "game_basic/sprite/game_basic_object_sprite_pool.h"
#include "world/world_scene.h"

namespace zlt::test {
namespace {

// What every protocol row can use: readers of the game's and the scene's
// instance variables, the event log $log, and loads = how many loads have
// published their results so far (each row's first save makes the slot).
const char* const prelude = R"(
class ZoltaCommonGame
  attr_reader :loader, :loaded_data, :loaded_data_result
  def drop_loader; @loader = nil; end
end
class ZoltaCommonScene
  attr_reader :init_func
end
$log = []
def loads; game.loaded_data_result.key?(:"") ? 1 : 0; end
)";

// One start-up scenario: the codes to run and the order of events they must leave in $log. collect
// comes last and has a default, so only the rows that want the collector name it.
struct Protocol_row {
    // Also becomes the last part of the gtest test name, so it may hold only letters, digits and
    // underscores and must be unique among the rows.
    const char* name;
    // Codes of projects (project id, text), run one after the other in one
    // script job, as a library's and its user's codes are.
    std::vector<std::pair<int, std::string>> codes;
    // The entries of $log joined by commas, without the quotes that the test adds. An entry with a
    // comma of its own would read as two.
    const char* log;
    // A full collection at every script frame and after each code.
    bool collect = false;
};

class Protocol_test : public Game_fixture, public testing::WithParamInterface<Protocol_row> {
protected:
    // Registers every code first and only then queues one callback that runs them back to back. It
    // returns without waiting for that callback, so the caller has to drain the host before it
    // looks at $log.
    void run_codes(const Protocol_row& row) {
        std::vector<std::string> names;
        int code_id = 100;
        for (const auto& [project, text] : row.codes) {
            ++code_id;
            // Ids count up from 101, so a row's first code is start101.rb of its project. The
            // returned name is what run_immediately takes below. GC.start goes on a line of its
            // own, so it cannot run into the last statement of the text.
            names.push_back(add_project_code(project, code_id, "start" + std::to_string(code_id) + ".rb",
                                             text + (row.collect ? "\nGC.start\n" : "\n")));
        }
        // The codes must be registered before the callback asks for them by name. A failing ASSERT
        // here leaves only this helper, not the test that called it.
        ASSERT_TRUE(drain());
        Host* script_host = host;
        // The names are captured by value because this function may have returned, and its vector
        // be gone, when the callback runs.
        host->add_callback([script_host, names] {
            for (const std::string& name : names) script_host->run_immediately(name);
        });
    }
};

// Sets up the library, the prelude and, if asked for, the collector. Then it runs the row's codes
// and compares $log once enough frames have passed for every block to end.
TEST_P(Protocol_test, runs_the_blocks_in_order) {
    const Protocol_row& row = GetParam();
    set_save_project("project_7");
    load_library();
    // The prelude reopens classes of the library and creates $log, so it goes after the library
    // and before the row's codes.
    ASSERT_TRUE(run(prelude));
    if (row.collect) {
        Host* script_host = host;
        // A full collection frees every object the interpreter cannot reach. A block that the
        // engine still means to call must therefore be kept alive by the engine itself, or the
        // collected rows break. The callback is installed before the codes run, so it covers their
        // first frame too.
        State::of(host)->frame_callbacks["~collect"] = [script_host] { mrb_full_gc(script_host->get_mrb()); };
    }
    run_codes(row);
    ASSERT_TRUE(drain());
    // The longest blocks yield three times, so twelve frames leave room for loading, the game's
    // blocks and the scene's blocks to finish one after the other.
    ASSERT_TRUE(script_frames(12));
    // query gives the inspected value, so a string comes back with its quotes and the expected log
    // is wrapped in a pair too.
    EXPECT_EQ(query("$log.join(',')"), std::string("\"") + row.log + "\"") << log_text();
    // Once all blocks have ended the mode must be back at 0, whichever path the row took.
    EXPECT_EQ(query("ZoltaCommonTable[:fiber_mode]"), "0");
}

// Game and scene differ: each on_init block of the game runs, the later one first and to its end
// across yields ("B,B end,A"), while a scene keeps only its last one. In two_loading_blocks the
// table holds just the second block when the entry code ends, yet the first still runs before it,
// and its save is published in between, so loads goes from 0 to 1. In library_and_user_load_once
// both blocks see 0, because one load serves them both.
const Protocol_row protocol_rows[] = {
    {"init_alone", {{7, "game.on_init { $log << 'init' }\n$log << 'entry'"}}, "entry,init"},
    // Frames run on the stack the entry script's variables were on.
    {"init_keeps_the_entry_variables",
     {{7, "kept = [1, 'two']\ngame.on_init { Fiber.yield; Fiber.yield; $log << kept.join('-') }"}}, "1-two"},
    {"init_before_loading",
     {{7, "game.on_init { $log << \"init #{loads}\" }\n"
          "game.loading { |l| $log << 'loading'; l.save_data('a', 1) }\n$log << 'entry'"}},
     "entry,loading,init 1"},
    {"loading_adds_nothing", {{7, "game.loading { |l| $log << 'loading' }\ngame.on_init { $log << 'init' }"}},
     "loading,init"},
    {"later_init_first",
     {{7, "game.on_init { $log << 'A' }\ngame.on_init { $log << 'B'; Fiber.yield; Fiber.yield; $log << 'B end' }"}},
     "B,B end,A"},
    {"two_loading_blocks",
     {{7, "first = proc { |l| $log << \"first #{l.class} #{loads}\"; l.save_data('a', 1) }\n"
          "second = proc { |l| $log << \"second #{l.class} #{loads}\" }\n"
          "game.loading(&first)\ngame.loading(&second)\n"
          "$log << \"kept #{ZoltaCommonTable[:game_loading_events].values == [second]}\""}},
     "kept true,first ZoltaCommonLoader 0,second ZoltaCommonLoader 1"},
    {"library_and_user_load_once",
     {{7, "game.loading { |l| $log << \"lib #{loads}\"; l.save_data('b', 2) }"},
      {8, "game.loading { |l| $log << \"user #{loads}\" }\ngame.on_init { $log << \"init #{loads}\" }"}},
     "lib 0,user 0,init 1"},
    {"add_library_only_in_game_loading",
     {{7, "begin; game.loader.add_library(id: 12); rescue => e; $log << e.message; end\n"
          "game.loading { |l| l.add_library(id: 12); $log << 'accepted' }"}},
     "cannot call add_library here.(zolta),accepted"},
    {"scene_later_on_init_wins",
     {{7, "second = proc { $log << 'second' }\n"
          "scene(:title) { |s| s.on_init { $log << 'first' }; s.on_init(&second); "
          "$log << \"kept #{s.init_func.equal?(second)}\" }\nscene_change(:title)"}},
     "kept true,second"},
    {"scene_loading_adds_nothing",
     {{7, "scene(:title) { |s| s.loading { |l| $log << \"loading #{l.class}\" }; s.on_init { $log << 'init' } }\n"
          "scene_change(:title)"}},
     "loading ZoltaCommonLoader,init"},
    {"scene_waits_for_game_init",
     {{7, "game.on_init { $log << 'game'; Fiber.yield; Fiber.yield; $log << 'game end' }\n"
          "scene(:title) { |s| s.on_init { $log << 'scene' } }\nscene_change(:title)"}},
     "game,game end,scene"},
    {"no_add_library_in_scene_loading",
     {{7, "scene(:title) { |s| s.loading { |l| begin; l.add_library(id: 3); $log << 'accepted'; "
          "rescue => e; $log << e.message; end } }\nscene_change(:title)"}},
     "cannot call add_library here.(zolta)"},
    // The same protocol while everything the script no longer holds is collected.
    {"collected_later_init_first",
     {{7, "game.on_init { $log << 'A' }\ngame.on_init { $log << 'B'; Fiber.yield; Fiber.yield; $log << 'B end' }"}},
     "B,B end,A",
     true},
    {"collected_two_loading_blocks",
     {{7, "game.loading { |l| $log << \"first #{l.class}\"; l.save_data('a', 1) }\n"
          "game.loading { |l| $log << \"second #{l.class} #{loads}\" }\n"
          "game.drop_loader\nZoltaCommonTable[:game_loading_events] = nil\nZoltaCommonTable[:game_events] = nil\n"
          "game.on_init { $log << 'init' }"}},
     "first ZoltaCommonLoader,second ZoltaCommonLoader 1,init",
     true},
    {"collected_redefined_scene",
     {{7, "game.on_init { $log << 'game'; 3.times { Fiber.yield }; $log << 'game end' }\n"
          "scene(:title) { |s| s.loading { |l| $log << 'loading' }; s.on_init { $log << \"title #{s.class}\" } }\n"
          "scene_change(:title)\nscene(:title) { }\nscene(:other) { }\nscene_change(:other)\n"
          "ZoltaCommonTable[:scene_table] = nil"}},
     "loading,game,game end,title ZoltaCommonScene",
     true},
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of the row
// type. Without it a failure would print the row as raw bytes.
void PrintTo(const Protocol_row& row, std::ostream* out) { *out << row.name; }

// The lambda replaces gtest's running index with the row's name, which gives
// Rows/Protocol_test.runs_the_blocks_in_order/init_alone and lets a filter pick one row.
INSTANTIATE_TEST_SUITE_P(Rows, Protocol_test, testing::ValuesIn(protocol_rows),
                         [](const testing::TestParamInfo<Protocol_row>& info) { return info.param.name; });

// While the host stops, the methods do nothing and answer nil; login? its receiver.
struct Stopping_row {
    const char* name;
    const char* receiver;
    const char* method;
    // Ruby source of an array with the arguments, so "[]" is a call without any and "[5]" passes
    // 5.
    const char* arguments;
    // The expected answer as text: "nil", or the word "receiver" where the method gives back the
    // object it was called on.
    const char* answer;
};

class Stopping_test : public Game_fixture, public testing::WithParamInterface<Stopping_row> {};

TEST_P(Stopping_test, answers_and_does_nothing) {
    const Stopping_row& row = GetParam();
    load_library();
    EXPECT_EQ(answer_while_stopping(row.receiver, row.method, row.arguments), row.answer);
    // If the call had queued a project switch in spite of the stop, these frames would give it
    // time to show up in the global data.
    frames(2);
    EXPECT_EQ(global("next_project"), "null");
}

// The loader rows read @loader through instance_eval because this test does not run the prelude,
// which adds the reader used by the protocol rows.
const Stopping_row stopping_rows[] = {
    {"login", "game", "login?", "[]", "receiver"},
    {"get_screen_size", "game", "get_screen_size", "[]", "nil"},
    {"change_project", "game", "change_project", "[5]", "nil"},
    {"load", "game.instance_eval { @loader }", "load", "[]", "nil"},
    {"save_data", "game.instance_eval { @loader }", "save_data", "['a', 1]", "nil"},
    {"get_texture_width", "ZoltaCommonScene.new", "get_texture_width", "[:x]", "nil"},
    {"scene_change", "game", "scene_change", "[:x]", "nil"},
};

void PrintTo(const Stopping_row& row, std::ostream* out) { *out << row.name; }

INSTANTIATE_TEST_SUITE_P(Rows, Stopping_test, testing::ValuesIn(stopping_rows),
                         [](const testing::TestParamInfo<Stopping_row>& info) { return info.param.name; });

class Game_test : public Game_fixture {};

// All rows share one host, so the loop resets the global data and the trace before each call.
// Otherwise the project accepted for 'next_1' would still be there when the refused 0 is checked
// for "null".
TEST_F(Game_test, change_project_queues_the_switch_or_refuses) {
    struct Row {
        // The text between the parentheses of change_project, so it can hold one argument or two.
        const char* call;
        const char* project;  // JSON; empty: refused
        const char* argument;
    };
    // The accepted rows show the conversion to JSON: symbols become strings, both as keys and as
    // values, and a second argument that is false, nil or left out becomes null. 2**31 is
    // 2147483648, one more than the largest signed 32-bit number.
    const Row rows[] = {
        {"123", "123", "null"},
        {":abc, {a: 1, 'b' => [1, :c]}", "\"abc\"", "{\"a\":1,\"b\":[1,\"c\"]}"},
        {"5, false", "5", "null"},
        {"'next_1', nil", "\"next_1\"", "null"},
        {"0", "", ""},
        {"-1", "", ""},
        {"2**31", "", ""},
        {"'a/b'", "", ""},
        {"''", "", ""},
        {"1.5", "", ""},
        // Nothing is cut off: nested past the limit it is refused.
        {"5, (a = 1; 100_000.times { a = [a] }; a)", "", ""},
    };
    load_library();
    for (const Row& row : rows) {
        {
            // Other threads use this value as well, so it is replaced under its mutex. The inner
            // block ends the lock before the script call and the frames below, which may need the
            // same mutex.
            std::lock_guard<system::Mutex> hold(root->get_global_data().mutex);
            root->get_global_data().value = Json::Value(Json::objectValue);
        }
        trace().clear();
        const std::string result = query(std::string("game.change_project(") + row.call + ")");
        frames(2);
        if (row.project[0] == '\0') {
            // rfind with position 0 can match only at the very start, so a result of 0 means that
            // the text begins with this prefix.
            EXPECT_EQ(result.rfind("raised RuntimeError: change_project: ", 0), 0u) << row.call << ": " << result;
            EXPECT_NE(result.find("(zolta)"), std::string::npos) << result;
            EXPECT_EQ(global("next_project"), "null") << row.call;
            EXPECT_FALSE(traced("change game_play")) << row.call;
        } else {
            EXPECT_EQ(result.find("raised"), std::string::npos) << row.call << ": " << result;
            EXPECT_EQ(global("next_project"), row.project) << row.call;
            EXPECT_EQ(global("next_project_arg"), row.argument) << row.call;
            // The trace was cleared for this row, so the count shows that one call makes exactly
            // one switch, even over two frames.
            EXPECT_EQ(trace_count("change game_play"), 1u) << row.call;
        }
    }
    // The engine log collects the messages of all rows, so the two exact texts can be looked up
    // after the loop. The second one includes its line end, which shows that nothing follows the
    // sentence.
    EXPECT_NE(log_text().find("Error : change_project: project id 2147483648 is outside"), std::string::npos);
    EXPECT_NE(log_text().find("Error : change_project: cannot convert values nested deeper than 512 to JSON.\n"),
              std::string::npos);
}

TEST_F(Game_test, a_script_error_returns_to_the_start_menu_with_crlf_text) {
    load_library();
    // After the C++ escapes the script sees one, LF, two three, CR LF, four: a bare line feed and
    // one that already has a carriage return.
    ASSERT_TRUE(run("raise \"one\\ntwo three\\r\\nfour\""));
    frames(2);
    EXPECT_EQ(trace_count("change game_play"), 1u);
    EXPECT_EQ(global("next_project"), "\"start_menu\"");
    const std::string argument = global("next_project_arg");
    // global gives JSON text, so a line end appears here as the characters of its escape sequence.
    // Each LF gains a CR whatever stands before it: LF becomes CR LF, and the CR LF of the message
    // becomes CR CR LF.
    EXPECT_NE(argument.find("one\\r\\ntwo three\\r\\r\\nfour"), std::string::npos) << argument;
    EXPECT_EQ(argument.find("two three\\r\\nfour"), std::string::npos) << argument;
    // Every line end of the text became CR LF.
    for (size_t at = argument.find("\\n"); at != std::string::npos; at = argument.find("\\n", at + 1))
        EXPECT_EQ(argument.compare(at - 2, 2, "\\r"), 0) << argument;
}

// The save-data object knows the playing project: the error names a project
// of the service by its id, a system project by its name.
TEST_F(Game_test, a_script_error_names_the_project_of_the_service_it_came_from) {
    // The name of the save project is what the report is built from: project_7 has to come out as
    // the number 7, without quotes.
    set_save_project("project_7");
    // The title its description gave, as the player keeps it.
    root->get_default_object<game_basic::Game_basic_object_data>()->project_title = "Seven";
    load_library();
    ASSERT_TRUE(run("raise 'broken'"));
    frames(2);
    EXPECT_NE(global("next_project_arg").find("\"project\":7"), std::string::npos) << global("next_project_arg");
    EXPECT_NE(global("next_project_arg").find("\"title\":\"Seven\""), std::string::npos) << global("next_project_arg");
}

TEST_F(Game_test, a_script_error_names_the_system_project_it_came_from) {
    set_save_project("start_menu");
    load_library();
    ASSERT_TRUE(run("raise 'broken'"));
    frames(2);
    EXPECT_NE(global("next_project_arg").find("\"project\":\"start_menu\""), std::string::npos)
        << global("next_project_arg");
    // This test sets no title, and the report then has no such key at all, rather than an empty
    // one.
    EXPECT_EQ(global("next_project_arg").find("\"title\""), std::string::npos) << global("next_project_arg");
}

// Loading blocks and load_wait blocks are called from the engine: a yield
// there cannot leave them, even inside a fiber. Each is reported once, the
// block ends there and the caller goes on.
TEST_F(Game_test, a_yield_in_a_loading_block_is_reported_and_the_protocol_goes_on) {
    load_library();
    // Neither 'after' nor 'never' may be logged, since a block ends at its yield. 'waited' proves
    // that the on_init block goes on behind its load_wait call.
    ASSERT_TRUE(run_in(7, "$log = []\ngame.loading { |l| $log << 'loading'; Fiber.yield; $log << 'after' }\n"
                          "game.on_init { $log << 'init'; game.load_wait { |l| Fiber.yield; $log << 'never' }; "
                          "$log << 'waited' }"));
    ASSERT_TRUE(frames_until([this] { return query("$log.size") == "3"; }, 2000)) << query("$log");
    // A few more frames after the third entry, so that a block resumed by mistake would have time
    // to add a fourth.
    ASSERT_TRUE(script_frames(3));
    EXPECT_EQ(query("$log"), "[\"loading\", \"init\", \"waited\"]");
    const std::string log = log_text();
    // The two messages tell the cases apart. The loading block runs outside any fiber, so it
    // yields from the root. The load_wait block runs inside the fiber of on_init, but with an
    // engine call between it and that fiber.
    EXPECT_NE(log.find("can't yield from root fiber (FiberError)"), std::string::npos) << log;
    EXPECT_NE(log.find("can't cross C function boundary (FiberError)"), std::string::npos) << log;
    EXPECT_EQ(query("ZoltaCommonTable[:fiber_mode]"), "0");
    // Only the host's first error sends the player back to the start menu.
    EXPECT_EQ(trace_count("change game_play"), 1u);
}

TEST_F(Game_test, require_code_finds_codes_by_name_and_id) {
    load_library();
    add_project_code(7, 71, "helper.rb", "$log << 'helper'");
    add_project_code(7, 72, "x.rb_more", "$log << 'middle'");
    // Id 5 is the counterpart of the row 2**32 + 5: cut to 32 bits, 4294967301 would be 5 and this
    // code would run.
    add_project_code(7, 5, "five.rb", "$log << 'five'");
    // self.rb asks for itself directly, while p.rb and q.rb below ask for each other, which closes
    // a circle over two codes.
    add_project_code(7, 73, "self.rb", "$log << 'self'; require_code 'self'");
    add_project_code(7, 74, "p.rb", "$log << 'p'; require_code 'q'");
    add_project_code(7, 75, "q.rb", "$log << 'q'; require_code 'p'");
    ASSERT_TRUE(drain());
    struct Row {
        const char* call;
        const char* log;
        const char* error;  // a line the engine log shows
    };
    // A name without .rb gets it added, as the not found line for 'nothere' shows, while x.rb_more
    // is found as it stands. In the circle p runs, then q, and the request of q for p is refused:
    // the log is "p,q" and the error names p, id 74.
    const Row rows[] = {
        {"require_code 'helper'", "helper", ""},
        {"require_code 'helper.rb'", "helper", ""},
        {"require_code :helper", "helper", ""},
        {"require_code 'x.rb_more'", "middle", ""},
        {"require_code 71", "helper", ""},
        {"require_code 5", "five", ""},
        {"require_code 'nothere'", "", "Error : require_code not found. 7 :nothere.rb"},
        {"require_code 2**32 + 5", "", "Error : require_code not found. 4294967301"},
        {"require_code 'self'", "self", "require_code: 73 7 :self.rb includes itself."},
        {"require_code 'p'", "p,q", "require_code: 74 7 :p.rb includes itself."},
    };
    for (const Row& row : rows) {
        // $log starts empty for each row, so the four rows that reach helper.rb also show that a
        // code run by an earlier row runs again.
        ASSERT_TRUE(run_in(7, std::string("$log = []\n") + row.call));
        EXPECT_EQ(query("$log.join(',')"), std::string("\"") + row.log + "\"") << row.call;
        // The four error texts all differ, so a line left in the log by an earlier row cannot
        // satisfy a later one.
        if (row.error[0] != '\0') {
            EXPECT_NE(log_text().find(row.error), std::string::npos) << row.call;
        }
    }
}

TEST_F(Game_test, collision_group_pairs_share_one_record_per_pair) {
    load_library();
    EXPECT_EQ(query("game.collision_group_pair(3, 1, true).class"), "ZoltaCommonGame");
    world::World_scene* world = root->get_second_world();
    // The pair was given as 3, 1 but is kept under the smaller group first. The count comes before
    // the subscript, because subscripting a map would create the missing entry.
    ASSERT_EQ(world->collision_scene.group_pairs.count(1), 1u);
    EXPECT_EQ(world->collision_scene.group_pairs[1][3].enabled, 1);
    // The same two groups in the other order have to reach the record made above, and nil counts
    // as false.
    ASSERT_TRUE(run("game.collision_group_pair(1, 3, false)\ngame.collision_group_pair(2, 2, nil)"));
    EXPECT_EQ(world->collision_scene.group_pairs.count(3), 0u);
    EXPECT_EQ(world->collision_scene.group_pairs[1][3].enabled, 0);
    EXPECT_EQ(world->collision_scene.group_pairs[2][2].enabled, 0);
    // Cut to 32 bits, 2**32 + 1 would be group 1, and the call would make a record for the pair 1,
    // 1. It has to raise instead, and the last check looks for that record.
    EXPECT_EQ(query("game.collision_group_pair(2**32 + 1, 1, true)").rfind("raised RuntimeError: collision_group_pair", 0),
              0u);
    EXPECT_EQ(world->collision_scene.group_pairs[1].count(1), 0u);
}

// The box belongs to the drawn world: the change reaches it on the main
// thread, between the frames it draws.
TEST_F(Game_test, draw_fps_mode_shows_the_box_from_the_main_thread) {
    load_library();
    world::World_scene::Reference& box = root->get_frame_rate_box();
    ASSERT_TRUE(box.is_available());
    ASSERT_TRUE(box->value.sprite_reference.is_available());
    EXPECT_EQ(box->value.sprite_reference->visible, 0);
    // The script asks for the box in five frames and then ends. Eight frames are run, so the box
    // is also seen to stay visible after the last request.
    ASSERT_TRUE(run("ZoltaCommonFiber.new(proc { 5.times { game.draw_fps_mode(true); Fiber.yield } }, 0, [])"));
    ASSERT_TRUE(script_frames(8));
    EXPECT_EQ(box->value.sprite_reference->visible, 1);
    // Resizing the window hides the box again, and the nil call after it leaves it hidden.
    root->window_resize(800, 480);
    EXPECT_EQ(box->value.sprite_reference->visible, 0);
    ASSERT_TRUE(run("game.draw_fps_mode(nil)"));
    EXPECT_EQ(box->value.sprite_reference->visible, 0);
}

// Real sprites in the script world: only the pairs set collide.
class Collision_pair_test : public Sprite_script_fixture {
protected:
    // The sprites with collision events in three frames, once the current one is over.
    std::string hits_in_frames() {
        // Hits of the frame under way may still belong to the pairs set before the last change, so
        // that frame is let pass and its entries are cleared.
        script_frames(1);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // function has to return a string.
        EXPECT_TRUE(run("$log.clear"));
        script_frames(3);
        // A sprite may log its name in each of the three frames and the order of the two partners
        // does not matter, so duplicates go and the rest is sorted.
        return query("$log.uniq.sort");
    }
};

TEST_F(Collision_pair_test, only_enabled_group_pairs_collide) {
    // All four sprites use this texture and the same centre, so they overlap throughout and only
    // the group pairs decide who gets an event.
    add_texture("box", 32, 32);
    ASSERT_TRUE(run("$log = []\n"
                    "def body(name, group)\n"
                    "  s = scene_add(:image, texture: :box, name: name, center_position: [100, 100])\n"
                    "  s.collision(:rect, group_id: group)\n"
                    "  s.event(:on_collision, proc { |e| $log << name })\n"
                    "end\n"
                    "body(:one, 1); body(:three, 3); body(:two_a, 2); body(:two_b, 2)"));
    // With no pair set nothing collides, not even the two sprites that share group 2.
    EXPECT_EQ(hits_in_frames(), "[]");
    ASSERT_TRUE(run("game.collision_group_pair(3, 1, true)"));
    EXPECT_EQ(hits_in_frames(), "[:one, :three]");
    // Both changes go in one script, so the frames counted next see the old pair off and the new
    // one on together.
    ASSERT_TRUE(run("game.collision_group_pair(1, 3, false)\ngame.collision_group_pair(2, 2, true)"));
    EXPECT_EQ(hits_in_frames(), "[:two_a, :two_b]");
    ASSERT_TRUE(run("game.collision_group_pair(2, 2, false)"));
    EXPECT_EQ(hits_in_frames(), "[]");
}

TEST_F(Game_test, queries) {
    load_library();
    root->set_viewport(640, 960);
    EXPECT_EQ(query("game.get_screen_size"), "[640, 960]");
    EXPECT_EQ(query("game.get_argument"), "nil");
    {
        std::lock_guard<system::Mutex> hold(root->get_global_data().mutex);
        Json::Value argument(Json::objectValue);
        argument["level"] = 3;
        root->get_global_data().value["arg"] = argument;
    }
    // The JSON object arrives as a hash whose keys are strings, not symbols.
    EXPECT_EQ(query("game.get_argument"), "{\"level\"=>3}");
    EXPECT_EQ(query("game.get_current_scene"), "nil");
    // game gives the very object kept in the table, not an equal copy.
    EXPECT_EQ(query("game.equal?(ZoltaCommonTable[:game_value])"), "true");
    EXPECT_EQ(query("game.login?"), "false");
    ASSERT_TRUE(run("game.draw_collision_mode(1)"));
    EXPECT_EQ(root->get_default_object<game_basic::Game_basic_object_sprite_pool>()->draw_collision_mode, 1);
}

}  // namespace
}  // namespace zlt::test
