#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "game_basic/log/game_basic_log.h"
#include "support/test_support.h"
#include "system/log_handler.h"
#include "system/logger.h"

using zlt::game_basic::Game_basic_log;
using zlt::system::Log_type;
using zlt::system::Logger;
using zlt::test::file_exists;
using zlt::test::read_file;
using zlt::test::write_file;

namespace {

std::vector<std::string> user_names() {
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) names.push_back("log/log_user_" + std::to_string(i) + ".txt");
    return names;
}

struct Captured_lines : zlt::system::Log_handler {
    std::vector<std::string> lines;
    void log(Log_type::Enum level, const std::string& message) override {
        lines.push_back(Logger::prefix(level) + message);
    }
};

// One run of the player: rotate, write a line, end.
void run_once(const std::string& line) {
    Game_basic_log log;
    log.file_names = user_names();
    log.rotate();
    log.handler.log(Log_type::Info, line);
}

}  // namespace

TEST(Game_basic_log, first_run_creates_empty_files) {
    Game_basic_log log;
    log.file_names = user_names();
    log.rotate();
    for (const std::string& name : user_names()) {
        EXPECT_TRUE(file_exists(name)) << name;
        EXPECT_EQ(read_file(name), "") << name;
    }
    EXPECT_EQ(log.get_text(1), "");
}

TEST(Game_basic_log, rotation_over_three_runs) {
    run_once("run one");
    run_once("run two");
    {
        Game_basic_log log;
        log.file_names = user_names();
        log.rotate();
        EXPECT_EQ(read_file("log/log_user_0.txt"), "");
        EXPECT_EQ(log.get_text(1), "Info : run two\n");
        EXPECT_EQ(log.get_text(2), "Info : run one\n");
        EXPECT_EQ(log.get_text(3), "");
        log.handler.log(Log_type::Info, "run three");
    }
    EXPECT_EQ(read_file("log/log_user_0.txt"), "Info : run three\n");
}

TEST(Game_basic_log, oldest_run_drops_off_the_end) {
    std::vector<std::string> names = {"a/0.txt", "a/1.txt", "a/2.txt"};
    write_file("a/0.txt", "zero");
    write_file("a/1.txt", "one");
    write_file("a/2.txt", "two");
    Game_basic_log log;
    log.file_names = names;
    log.rotate();
    EXPECT_EQ(read_file("a/0.txt"), "");
    EXPECT_EQ(read_file("a/1.txt"), "zero");
    EXPECT_EQ(read_file("a/2.txt"), "one");
}

TEST(Game_basic_log, single_file_is_only_emptied) {
    write_file("log/log.txt", "last run\n");
    Game_basic_log log;
    log.file_names = {"log/log.txt"};
    log.rotate();
    EXPECT_EQ(read_file("log/log.txt"), "");
    log.handler.log(Log_type::Warn, "now");
    log.handler.flush();
    EXPECT_EQ(log.get_text(0), "Warn : now\n");
}

TEST(Game_basic_log, level_prefixes) {
    struct Case {
        int level;
        const char* line;
    };
    const Case cases[] = {
        {0, "Debug : m\n"}, {1, "Info : m\n"}, {2, "Warn : m\n"}, {3, "Error : m\n"},
        {4, "Fatal : m\n"}, {5, "m\n"},        {-1, "m\n"},
    };
    for (const Case& c : cases) {
        Game_basic_log log;
        log.file_names = {"p.txt"};
        log.rotate();
        log.handler.log(static_cast<Log_type::Enum>(c.level), "m");
        log.close();
        EXPECT_EQ(read_file("p.txt"), c.line) << c.level;
    }
}

TEST(Game_basic_log, zero_byte_is_written_whole_but_cuts_the_text) {
    Game_basic_log log;
    log.file_names = {"n.txt"};
    log.rotate();
    log.handler.log(Log_type::Info, std::string("abc\0def", 7));
    log.handler.flush();
    EXPECT_EQ(read_file("n.txt"), std::string("Info : abc\0def\n", 15));
    EXPECT_EQ(log.get_text(0), "Info : abc");
}

TEST(Game_basic_log, lines_wait_for_flush_and_closed_log_writes_nothing) {
    Game_basic_log log;
    log.file_names = {"f.txt"};
    log.rotate();
    log.handler.log(Log_type::Info, std::string(100, 'x'));
    // Buffered: nothing in the file yet.
    EXPECT_EQ(log.get_text(0), "");
    log.handler.flush();
    EXPECT_EQ(log.get_text(0), "Info : " + std::string(100, 'x') + "\n");
    log.close();
    log.handler.log(Log_type::Info, "after close");
    log.handler.flush();
    EXPECT_EQ(read_file("f.txt"), "Info : " + std::string(100, 'x') + "\n");
}

TEST(Game_basic_log, attached_log_receives_engine_lines_until_closed) {
    Captured_lines other;
    {
        Game_basic_log log;
        log.file_names = {"log/log.txt"};
        log.attach_to_logger = 1;
        log.rotate();
        Logger::log(Log_type::Error, "engine line");
        Logger::flush();
        EXPECT_EQ(read_file("log/log.txt"), "Error : engine line\n");
        log.close();
        Logger::log(Log_type::Info, "not in the game log");
        Logger::flush();
        EXPECT_EQ(read_file("log/log.txt"), "Error : engine line\n");

        // Closing leaves a handler that someone else installed in place.
        log.rotate();
        Logger::set_handler(&other);
        log.close();
        Logger::log(Log_type::Info, "to the other");
    }
    Logger::set_handler(nullptr);
    EXPECT_EQ(other.lines, std::vector<std::string>{"Info : to the other"});
}

TEST(Game_basic_log, destruction_detaches_from_logger) {
    {
        Game_basic_log log;
        log.file_names = {"log/log.txt"};
        log.attach_to_logger = 1;
        log.rotate();
    }
    // Would reach a destroyed handler if it were still installed.
    Logger::log(Log_type::Info, "after the log is gone");
    EXPECT_EQ(read_file("log/log.txt"), "");
}

TEST(Game_basic_log, unwritable_files_are_reported_and_skipped) {
    // A directory where file 1 should be: it cannot be opened as a file.
    ASSERT_EQ(mkdir("b", 0755), 0);
    ASSERT_EQ(mkdir("b/1.txt", 0755), 0);
    write_file("b/0.txt", "zero");
    write_file("b/1.txt/keep", "");
    ASSERT_EQ(mkdir("c", 0755), 0);
    ASSERT_EQ(mkdir("c/0.txt", 0755), 0);

    Captured_lines lines;
    Logger::set_handler(&lines);
    {
        Game_basic_log log;
        log.file_names = {"b/0.txt", "b/1.txt", "b/2.txt"};
        log.rotate();
        log.handler.log(Log_type::Info, "current");
        log.handler.flush();
        EXPECT_EQ(read_file("b/0.txt"), "Info : current\n");
        EXPECT_EQ(read_file("b/2.txt"), "");

        Game_basic_log broken;
        broken.file_names = {"c/0.txt"};
        broken.attach_to_logger = 1;
        broken.rotate();
        broken.handler.log(Log_type::Info, "dropped");
        EXPECT_EQ(broken.get_text(0), "");
    }
    Logger::set_handler(nullptr);
    const std::vector<std::string> expected = {
        "Error : log write failed b/1.txt",
        "Error : log cannot open c/0.txt",
        "Error : read log c/0.txt",
    };
    EXPECT_EQ(lines.lines, expected);
}

TEST(Game_basic_log, get_text_of_missing_file_is_empty) {
    Game_basic_log log;
    log.file_names = user_names();
    Captured_lines lines;
    Logger::set_handler(&lines);
    EXPECT_EQ(log.get_text(4), "");
    Logger::set_handler(nullptr);
    EXPECT_EQ(lines.lines, std::vector<std::string>{"Error : read log log/log_user_4.txt"});
}

// The user log: script thread writes while the main thread flushes.
TEST(Game_basic_log, writes_and_flushes_from_two_threads) {
    Game_basic_log log;
    log.file_names = {"t.txt"};
    log.rotate();
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 5000; ++i) log.handler.log(Log_type::Info, "line " + std::to_string(i));
        done = true;
    });
    while (!done) log.handler.flush();
    writer.join();
    log.handler.flush();
    const std::string text = log.get_text(0);
    size_t lines = 0, start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_EQ(text.substr(start, end - start), "Info : line " + std::to_string(lines));
        ++lines;
    }
    EXPECT_EQ(lines, 5000u);
}
