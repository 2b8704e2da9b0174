// Save data with the real host, basic library, root scene and background
// worker, on disk in the test's working directory.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "game_basic/mruby_common/game_fixture.h"
#include "support/resident_memory.h"
#include "support/test_support.h"
#include "system/limits.h"

namespace zlt::test {
namespace {

const char* const private_dir = "save_datas/projects/project_12/private/";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Their allocators keep freed blocks: the resident size tells nothing.
constexpr bool resident_size_tells = false;
#else
constexpr bool resident_size_tells = true;
#endif

class Save_data_test : public Game_fixture {
protected:
    void SetUp() override {
        Game_fixture::SetUp();
        start_scripts();
    }
    game_basic::Game_basic_object_data* data() {
        return root->get_default_object<game_basic::Game_basic_object_data>();
    }

    // The save data takes its limit as it is made: a fresh one under `bytes`.
    void set_limit(uint64_t bytes) {
        system::Limits values = root->get_limits();
        values.save_value_bytes = bytes;
        root->set_limits(values);
        auto made = std::make_shared<game_basic::Game_basic_object_data>();
        root->set_to_object_map(game_basic::Game_basic_object_data::get_default_name(), made);
        made->init();
        set_save_project("project_12");
    }

    std::set<std::string> private_files() {
        std::set<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(private_dir))
            names.insert(item.path().filename().string());
        return names;
    }
};

TEST_F(Save_data_test, file_names_are_checked_before_anything_is_recorded) {
    EXPECT_EQ(query("L.save_data('" + std::string(255, 'a') + "', 1).class"), "ZoltaCommonLoader");
    EXPECT_EQ(query("L.save_data('" + std::string(256, 'a') + "', 1)"),
              "raised RuntimeError: too long data name256.(zolta)");
    EXPECT_EQ(query("L.save_data('high-score', 1)"), "raised RuntimeError: cannot use '-' in data name.(zolta)");
    EXPECT_EQ(query("L.load_data(:x, 'a/b')"), "raised RuntimeError: cannot use '/' in data name.(zolta)");
    EXPECT_EQ(query("L.save_data('ok', 1..2)").rfind("raised RuntimeError: cannot convert type \"Range\"", 0), 0u);
    const std::string log = log_text();
    EXPECT_NE(log.find("Error : too long data name256.\n"), std::string::npos);
    EXPECT_NE(log.find("Error : cannot use '-' in data name.\n"), std::string::npos);
    EXPECT_EQ(data()->save_entries.size(), 1u);
    EXPECT_EQ(data()->entries.size(), 0u);
}

TEST_F(Save_data_test, a_save_and_a_load_of_one_name_in_one_load) {
    ASSERT_TRUE(run("$v = {a: 1, 'a' => :b, list: [1, 'x', :y]}\n"
                    "L.save_data('score', $v)\nL.load_data(:score, 'score')\nL.load"));
    EXPECT_EQ(read_file(std::string(private_dir) + "score"), "{\"s:a\":1,\"s:list\":[1,\"t:x\",\"s:y\"],\"t:a\":\"s:b\"}\n");
    EXPECT_EQ(query("game.loaded_data[:score] == $v"), "true");
    EXPECT_EQ(query("game.loaded_data_result"), "{:\"\"=>{:success=>true}, :score=>{:success=>true}}");
}

TEST_F(Save_data_test, a_save_of_one_file_and_a_load_of_its_name_from_another) {
    write_file(std::string(private_dir) + "b", "\"t:from b\"\n");
    ASSERT_TRUE(run("L.save_data('a', 'mine')\nL.load_data(:a, 'b')\nL.load"));
    EXPECT_EQ(read_file(std::string(private_dir) + "a"), "\"t:mine\"\n");
    EXPECT_EQ(query("game.loaded_data"), "{:a=>\"from b\"}");
}

TEST_F(Save_data_test, failures_are_reported_per_entry) {
    write_file("save_datas/projects/project_34/public/f", "7\n");
    ASSERT_TRUE(run("L.save_data('shared', 1, scope: 'shared')\nL.load_data(:never, 'never')\n"
                    "L.load_data(:foreign, 'f', project_id: 34)\nL.load_data(:odd, 'f', scope: :public, project_id: '1/2')\n"
                    "L.load_data(:other, 'f', scope: 'public', project_id: 34)\nL.load_data(:empty, '')\nL.load"));
    EXPECT_EQ(query("game.loaded_data"), "{:other=>7}");
    EXPECT_EQ(query("game.loaded_data_result[:\"\"]"),
              "{:message=>\"unknown scope \\\"shared\\\".\", :success=>false}");
    EXPECT_EQ(query("game.loaded_data_result[:never]"),
              "{:message=>\"cannot open file. never\", :success=>false}");
    EXPECT_EQ(query("game.loaded_data_result[:foreign]"),
              "{:message=>\"private can read only same project 34.\", :success=>false}");
    EXPECT_EQ(query("game.loaded_data_result[:odd]"),
              "{:message=>\"cannot use project id \\\"1/2\\\".\", :success=>false}");
    EXPECT_EQ(query("game.loaded_data_result[:empty]"), "{:message=>\"empty data name.\", :success=>false}");
    EXPECT_EQ(query("game.loaded_data_result[:other]"), "{:success=>true}");
    EXPECT_FALSE(file_exists(std::string(private_dir) + "shared"));
}

// A file that is there but holds no value in the save-data encoding (cut
// short, overwritten, emptied): a game must tell it from a good save.
TEST_F(Save_data_test, a_save_file_that_does_not_decode_fails_its_entry_alone) {
    write_file(std::string(private_dir) + "good", "{\"s:level\":3}\n");
    write_file(std::string(private_dir) + "cut", "{\"s:level\":");
    write_file(std::string(private_dir) + "garbage", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    write_file(std::string(private_dir) + "empty", "");
    ASSERT_TRUE(run("L.load_data(:good, 'good')\nL.load_data(:cut, 'cut')\nL.load_data(:garbage, 'garbage')\n"
                    "L.load_data(:empty, 'empty')\nL.load"));
    EXPECT_EQ(query("game.loaded_data"), "{:good=>{:level=>3}}");
    EXPECT_EQ(query("game.loaded_data_result[:good]"), "{:success=>true}");
    EXPECT_EQ(query("game.loaded_data_result[:cut]"), "{:message=>\"cannot decode file. cut\", :success=>false}");
    EXPECT_EQ(query("game.loaded_data_result[:garbage]"),
              "{:message=>\"cannot decode file. garbage\", :success=>false}");
    EXPECT_EQ(query("game.loaded_data_result[:empty]"),
              "{:message=>\"cannot decode file. empty\", :success=>false}");
    // Mended on disk, the next load of the entry reads it.
    write_file(std::string(private_dir) + "cut", "{\"s:level\":4}\n");
    ASSERT_TRUE(run("L.load_data(:cut, 'cut')\nL.load"));
    EXPECT_EQ(query("[game.loaded_data[:cut], game.loaded_data_result[:cut]]"), "[{:level=>4}, {:success=>true}]");
}

TEST_F(Save_data_test, a_later_success_clears_a_failure_but_another_save_does_not_mask_one) {
    ASSERT_TRUE(run("L.load_data(:x, 'later')\nL.load\n$first = game.loaded_data_result[:x]\n"
                    "L.save_data('later', 5)\nL.load_data(:x, 'later')\nL.load"));
    EXPECT_EQ(query("$first"), "{:message=>\"cannot open file. later\", :success=>false}");
    EXPECT_EQ(query("[game.loaded_data[:x], game.loaded_data_result[:x]]"), "[5, {:success=>true}]");
    ASSERT_TRUE(run("L.save_data('one', 1)\nL.save_data('bad', 1, scope: 'shared')\nL.save_data('two', 2)\nL.load"));
    EXPECT_EQ(query("game.loaded_data_result[:\"\"]"),
              "{:message=>\"unknown scope \\\"shared\\\".\", :success=>false}");
    ASSERT_TRUE(run("L.save_data('bad', 1)\nL.load"));
    EXPECT_EQ(query("game.loaded_data_result[:\"\"]"), "{:success=>true}");
    EXPECT_EQ(read_file(std::string(private_dir) + "bad"), "1\n");
}

// A save whose text would pass save_value_bytes fails with its result and
// writes nothing: the good value saved before stays whole.
TEST_F(Save_data_test, a_save_over_the_limit_is_refused_and_the_file_before_kept) {
    set_limit(64);
    ASSERT_TRUE(run("L.save_data('slot', 'good')\nL.load"));
    const std::string before = read_file(std::string(private_dir) + "slot");
    ASSERT_EQ(before, "\"t:good\"\n");
    ASSERT_TRUE(run("L.save_data('slot', 'x' * 100)\nL.load_data(:slot, 'slot')\nL.load"));
    const std::string refused = "too large to save. slot: 105 bytes, more than save_value_bytes 64.";
    EXPECT_EQ(query("game.loaded_data_result[:\"\"]"), "{:message=>\"" + refused + "\", :success=>false}");
    EXPECT_EQ(query("[game.loaded_data[:slot], game.loaded_data_result[:slot]]"), "[\"good\", {:success=>true}]");
    EXPECT_EQ(read_file(std::string(private_dir) + "slot"), before);
    EXPECT_EQ(private_files(), std::set<std::string>{"slot"});
    EXPECT_NE(log_text().find("Error : " + refused + "\n"), std::string::npos);
    // The latest save of a file stands: one recorded before it goes too.
    ASSERT_TRUE(run("L.save_data('slot', 'newer')\nL.save_data('slot', [1, 'y' * 100])\nL.load"));
    EXPECT_EQ(query("game.loaded_data_result[:\"\"][:message]"),
              "\"too large to save. slot: 109 bytes, more than save_value_bytes 64.\"");
    EXPECT_EQ(read_file(std::string(private_dir) + "slot"), before);
    EXPECT_EQ(data()->save_entries.at("slot").text.capacity(), std::string().capacity());
    // What cannot be saved at all still raises, whatever its size.
    EXPECT_EQ(query("L.save_data('slot', ['y' * 100, 1..2])"),
              "raised RuntimeError: cannot convert type \"Range\" to save.(zolta)");
}

// The limit counts the file's bytes, the line end included: a value of
// exactly the limit is saved and read back, one byte more is not.
TEST_F(Save_data_test, a_value_of_exactly_the_limit_passes) {
    set_limit(8);
    ASSERT_TRUE(run("L.save_data('at', 'abc')\nL.save_data('over', 'abcd')\n"
                    "L.load_data(:at, 'at')\nL.load_data(:over, 'over')\nL.load"));
    EXPECT_EQ(read_file(std::string(private_dir) + "at"), "\"t:abc\"\n");
    EXPECT_FALSE(file_exists(std::string(private_dir) + "over"));
    EXPECT_EQ(query("game.loaded_data"), "{:at=>\"abc\"}");
    EXPECT_EQ(query("game.loaded_data_result[:at]"), "{:success=>true}");
    EXPECT_EQ(query("game.loaded_data_result[:\"\"][:message]"),
              "\"too large to save. over: 9 bytes, more than save_value_bytes 8.\"");
    set_limit(7);
    ASSERT_TRUE(run("L.load_data(:again, 'at')\nL.load"));
    EXPECT_EQ(query("game.loaded_data_result[:again]"),
              "{:message=>\"too large to load. at: 8 bytes, more than save_value_bytes 7.\", :success=>false}");
    EXPECT_EQ(query("game.loaded_data.key?(:again)"), "false");
}

// A file on disk past the limit (an old one, a hand-made one) is refused
// by its size, not read, and stays.
TEST_F(Save_data_test, a_file_over_the_limit_is_refused_without_being_read) {
    set_limit(1 << 20);
    const std::string path = std::string(private_dir) + "big";
    const uint64_t size = uint64_t(64) << 20;
    write_file(path, "\"t:");
    std::filesystem::resize_file(path, size);
    const uint64_t resident = reset_peak();
    ASSERT_TRUE(run("L.load_data(:big, 'big')\nL.load"));
    const uint64_t grown = status_bytes("VmHWM") - resident;
    std::printf("loading a %llu-byte file over the limit: peak %llu bytes more\n",
                static_cast<unsigned long long>(size), static_cast<unsigned long long>(grown));
    EXPECT_EQ(query("game.loaded_data_result[:big]"),
              "{:message=>\"too large to load. big: 67108864 bytes, more than save_value_bytes 1048576.\", "
              ":success=>false}");
    EXPECT_EQ(query("game.loaded_data"), "{}");
    EXPECT_EQ(std::filesystem::file_size(path), size);
    if (resident_size_tells) {
        EXPECT_LT(grown, uint64_t(16) << 20);
    }
}

// A String of N bytes saved and loaded back: the script's String, its text
// and the String loaded are all that is held at once (the old code held eight
// times N). Lines in it make the text escape them.
TEST_F(Save_data_test, saving_and_loading_a_value_holds_at_most_three_times_it) {
    const uint64_t n = uint64_t(8) << 20;
    const uint64_t resident = reset_peak();
    ASSERT_TRUE(run("$big = ('x' * 1023 + \"\\n\") * " + std::to_string(n / 1024) +
                    "\nL.save_data('big', $big)\nL.load_data(:big, 'big')\nL.load"));
    const uint64_t grown = status_bytes("VmHWM") - resident;
    std::printf("saving and loading a %llu-byte String: peak %llu bytes more (%.2f times)\n",
                static_cast<unsigned long long>(n), static_cast<unsigned long long>(grown),
                static_cast<double>(grown) / static_cast<double>(n));
    EXPECT_EQ(query("[game.loaded_data_result[:big], game.loaded_data[:big] == $big, $big.size]"),
              "[{:success=>true}, true, " + std::to_string(n) + "]");
    EXPECT_EQ(std::filesystem::file_size(std::string(private_dir) + "big"), n + n / 1024 + 5);
    if (resident_size_tells) {
        EXPECT_LT(grown, 3 * n + (uint64_t(4) << 20));
    }
}

// The texts the save data holds count against the game's memory budget: a
// save's until it is written, a load's while its value is kept.
class Save_budget_test : public Save_data_test {
protected:
    void SetUp() override {
        limits.script_memory_bytes = uint64_t(40) << 20;
        Save_data_test::SetUp();
    }
};

TEST_F(Save_budget_test, held_texts_are_charged_and_one_past_the_budget_is_refused) {
    const std::string saves = "$v = 'x' * (10 << 20); $saved = []\n"
                              "$r = begin; 3.times { |i| L.save_data(\"s#{i}\", $v); $saved << i }; nil\n"
                              "rescue NoMemoryError => e; e.message; end";
    ASSERT_TRUE(run(saves));
    EXPECT_EQ(query("[$saved, $r]"), "[[0, 1], \"too large to save. s2: 10485765 bytes would pass the game's "
                                     "memory budget of 40 MiB.(zolta)\"]");
    // Written, they give their share back.
    ASSERT_TRUE(run("L.load"));
    EXPECT_EQ(private_files(), (std::set<std::string>{"s0", "s1"}));
    EXPECT_EQ(query("L.save_data('s2', $v); L.load; $v = nil; GC.start"), "nil");
    EXPECT_EQ(private_files(), (std::set<std::string>{"s0", "s1", "s2"}));
    EXPECT_LT(host->get_memory_budget()->get_used(), uint64_t(4) << 20);
    // 30 MiB of text for a small value: kept once, refused the second time.
    write_file(std::string(private_dir) + "wide", std::string(30 << 20, ' ') + "1\n");
    ASSERT_TRUE(run("L.load_data(:a, 'wide'); L.load_data(:b, 'wide'); L.load"));
    EXPECT_EQ(query("[game.loaded_data, game.loaded_data_result[:b]]"),
              "[{:a=>1}, {:message=>\"too large to load. wide: 31457282 bytes would pass the game's memory budget of "
              "40 MiB.\", :success=>false}]");
    EXPECT_LE(host->get_memory_budget()->get_used(), uint64_t(40) << 20);
}

TEST_F(Save_data_test, the_readme_text_for_the_start_menu) {
    ASSERT_TRUE(api->init_start_menu());
    ASSERT_TRUE(drain());
    EXPECT_EQ(query("game.get_readme_text"), "\"\"");
    write_file("resources/text/readme.txt", std::string("Read me\nplease\0not this", 23));
    EXPECT_EQ(query("game.get_readme_text(1)"), "\"Read me\\nplease\"");
}

}  // namespace
}  // namespace zlt::test
