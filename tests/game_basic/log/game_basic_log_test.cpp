#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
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
using zlt::test::Scoped_log_file_cap;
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

// As the player's root scene opens it.
void open_system_log(Game_basic_log& log) {
    log.file_names = {"log/log.txt"};
    log.attach_to_logger = 1;
    log.rotate();
}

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
        open_system_log(log);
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
        open_system_log(log);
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

const std::string cap_line_of_100 =
    "Warn : this log file has reached its cap of 100 bytes for the run (limits.log_file_bytes); the rest of this "
    "run's lines are dropped\n";

TEST(Game_basic_log, cap_takes_one_line_then_drops_and_the_count_ends_the_run) {
    Scoped_log_file_cap cap(100);
    Game_basic_log log;
    log.set_file_cap(cap.bytes);
    log.file_names = {"log/log_user_0.txt", "log/log_user_1.txt"};
    log.rotate();
    // 14 bytes a line: seven fit, the eighth would pass the cap.
    std::string expected;
    for (int i = 0; i < 10; ++i) {
        log.handler.log(Log_type::Info, "line " + std::to_string(i));
        if (i < 7) expected += "Info : line " + std::to_string(i) + "\n";
    }
    expected += cap_line_of_100;
    log.handler.flush();
    EXPECT_EQ(read_file("log/log_user_0.txt"), expected);

    log.close();
    expected += "Warn : this run's lines dropped at the log file cap of 100 bytes (limits.log_file_bytes): 3\n";
    EXPECT_EQ(read_file("log/log_user_0.txt"), expected);
    // A closed log writes nothing, not even a second count.
    log.handler.log(Log_type::Info, "closed");
    log.close();
    EXPECT_EQ(read_file("log/log_user_0.txt"), expected);

    // The next run keeps it whole, and its own file counts from zero.
    log.rotate();
    EXPECT_EQ(read_file("log/log_user_1.txt"), expected);
    // Scripts read it up to the cap, from its start.
    EXPECT_EQ(log.get_text(1), expected.substr(0, 100));
    log.handler.log(Log_type::Info, "next run");
    log.close();
    EXPECT_EQ(read_file("log/log_user_0.txt"), "Info : next run\n");
}

// The system log gets each engine line whole and cuts and caps its own file.
TEST(Game_basic_log, attached_log_cuts_a_long_line_and_caps_its_file) {
    Scoped_log_file_cap cap(200 * 1024);
    Game_basic_log log;
    log.set_file_cap(cap.bytes);
    open_system_log(log);
    // Three cut lines fit, the fourth would pass the cap.
    for (int i = 0; i < 5; ++i) Logger::log(Log_type::Info, std::string(100 * 1024, 'c'));
    log.close();
    Logger::end_run();

    const std::string mark = " [cut: the message had 102400 bytes]\n";
    const std::string cut = "Info : " + std::string(65536 - 7 - mark.size(), 'c') + mark;
    const std::string cap_line =
        "Warn : this log file has reached its cap of 204800 bytes for the run (limits.log_file_bytes); the rest of "
        "this run's lines are dropped, but for the engine's own warnings and errors up to 262144 bytes\n";
    const std::string dropped =
        "Warn : this run's lines dropped at the log file cap of 204800 bytes (limits.log_file_bytes): 2\n";
    const std::string expected = cut + cut + cut + cap_line + dropped;
    EXPECT_EQ(cut.size(), 65536u);
    for (const char* name : {"log/log.txt", "Log.txt"}) {
        const std::string text = read_file(name);
        EXPECT_TRUE(text == expected) << name << ": " << text.size() << " bytes, not " << expected.size();
    }
}

// As in the player: the first lines come before the root scene opens the
// system log, the last ones after it has gone.
TEST(Game_basic_log, system_log_handed_over_has_every_line_of_the_run_as_log_txt) {
    Logger::log(Log_type::Info, "system start");
    Logger::log(Log_type::Error, "conf/conf.json limits.image_pixels must be a whole number");
    {
        Game_basic_log log;
        open_system_log(log);
        Logger::log(Log_type::Info, "User log: the game plays");
        log.hand_over_to_logger();
        Logger::log(Log_type::Info, "the root scene goes");
    }
    Logger::log(Log_type::Info, "new count = 1, delete count = 1");
    Logger::end_run();
    Logger::log(Log_type::Info, "past the end of the run");

    const std::string expected =
        "Info : system start\nError : conf/conf.json limits.image_pixels must be a whole number\n"
        "Info : User log: the game plays\nInfo : the root scene goes\nInfo : new count = 1, delete count = 1\n";
    EXPECT_EQ(read_file("log/log.txt"), expected);
    EXPECT_EQ(read_file("Log.txt"), expected + "Info : past the end of the run\n");
}

// A game's flood before and after the hand-over: the cap, the reserve and
// the count go on as one, and the file ends as Log.txt does.
TEST(Game_basic_log, cap_and_reserve_of_the_system_log_go_on_after_the_hand_over) {
    Scoped_log_file_cap cap(1000);
    Game_basic_log log;
    log.set_file_cap(cap.bytes);
    open_system_log(log);
    for (int i = 0; i < 60; ++i) Logger::log(Log_type::Info, "User log: flood " + std::to_string(i));
    Logger::log(Log_type::Error, "mruby: an unrescued error");
    log.hand_over_to_logger();
    for (int i = 0; i < 40; ++i) Logger::log(Log_type::Warn, "User log: flood " + std::to_string(i));
    Logger::log(Log_type::Error, "download failed");
    Logger::log(Log_type::Info, "new count = 1");
    Logger::end_run();

    const std::string text = read_file("log/log.txt");
    EXPECT_EQ(text, read_file("Log.txt"));
    const std::string tail = "Error : mruby: an unrescued error\nError : download failed\n"
                             "Warn : this run's lines dropped at the log file cap of 1000 bytes "
                             "(limits.log_file_bytes): ";
    const size_t at = text.find(tail);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_LE(at, 1000u + 300u);
    // 60 + 40 flood lines and the last Info, less those before the cap.
    const int kept = static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 4;
    EXPECT_EQ(text.substr(at + tail.size()), std::to_string(101 - kept) + "\n");
}

// Someone else's handler in place: nothing to hand over, and the log's own
// file ends as a closed one does.
TEST(Game_basic_log, hand_over_of_a_log_that_is_not_installed_changes_nothing) {
    Captured_lines other;
    Game_basic_log log;
    open_system_log(log);
    Logger::set_handler(&other);
    log.hand_over_to_logger();
    Logger::log(Log_type::Info, "to the other");
    Logger::set_handler(nullptr);
    Logger::end_run();
    log.handler.flush();
    EXPECT_EQ(read_file("log/log.txt"), "");
    EXPECT_EQ(other.lines, std::vector<std::string>{"Info : to the other"});
}

namespace {

struct File_identity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
};

File_identity identity_of(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return {};
    return {true, info.st_dev, info.st_ino};
}

}  // namespace

// Every file takes its younger neighbour's place as it is, by a rename:
// nothing is read or written again, and a run with no file leaves an
// empty one without costing a later file its content.
TEST(Game_basic_log, rotation_moves_each_file_one_place_up_by_rename) {
    const std::vector<std::string> names = user_names();
    const std::vector<bool> present = {true, true, false, true, true, false, false, true, true, true};
    std::vector<std::string> contents(names.size());
    std::vector<File_identity> before(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (!present[i]) continue;
        // Binary content, zero bytes included, and of sizes that differ.
        contents[i] = "run " + std::to_string(i) + std::string(1, '\0') + std::string(1000 * i, static_cast<char>(i));
        write_file(names[i], contents[i]);
        before[i] = identity_of(names[i]);
    }
    Game_basic_log log;
    log.file_names = names;
    log.rotate();
    for (size_t i = 1; i < names.size(); ++i) {
        EXPECT_TRUE(read_file(names[i]) == contents[i - 1]) << names[i];
        if (present[i - 1]) {
            const File_identity after = identity_of(names[i]);
            EXPECT_TRUE(after.device == before[i - 1].device && after.inode == before[i - 1].inode)
                << names[i] << " is not the file " << names[i - 1] << " was";
        } else {
            EXPECT_TRUE(file_exists(names[i])) << names[i];
        }
    }
    EXPECT_EQ(read_file(names[0]), "");
    log.handler.log(Log_type::Info, "this run");
    log.handler.flush();
    EXPECT_EQ(read_file(names[0]), "Info : this run\n");
    EXPECT_EQ(read_file(names[1]), contents[0]);
}

namespace {

// The process's peak resident size.
long peak_kib() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The address space, from now on, to what the process has plus `bytes`;
// the file size to `bytes`, a write past it failing instead of ending the
// process. A rotation that would read or copy a file of gigabytes fails at
// once instead of taking the machine's memory and disk. The sanitizers map
// terabytes of shadow: there only the file size is bounded.
struct Bounded_process {
    rlimit address_space{}, file_size{};
    explicit Bounded_process(uint64_t bytes) {
        getrlimit(RLIMIT_AS, &address_space);
        getrlimit(RLIMIT_FSIZE, &file_size);
        signal(SIGXFSZ, SIG_IGN);
        rlimit bounded{bytes, file_size.rlim_max};
        setrlimit(RLIMIT_FSIZE, &bounded);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        long pages = 0;
        FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm != nullptr) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        rlimit bounded_space{static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + bytes,
                             address_space.rlim_max};
        if (pages > 0) setrlimit(RLIMIT_AS, &bounded_space);
#endif
    }
    ~Bounded_process() {
        setrlimit(RLIMIT_AS, &address_space);
        setrlimit(RLIMIT_FSIZE, &file_size);
        signal(SIGXFSZ, SIG_DFL);
    }
};

}  // namespace

// The log of an older player that logged without end: a file of gigabytes
// (sparse here, all but its start) moves up for the cost of a rename, and
// the scripts read at most the cap of its start.
TEST(Game_basic_log, rotation_of_a_file_of_gigabytes_costs_no_memory) {
    const uint64_t size = (uint64_t(4) << 30) + 12345;
    const std::string head = "Info : the start of a long run\n" + std::string(3000, 'x');
    write_file("log/log_user_0.txt", head);
    ASSERT_EQ(truncate("log/log_user_0.txt", static_cast<off_t>(size)), 0);
    write_file("log/log_user_1.txt", "the run before");
    Scoped_log_file_cap cap(1000);
    const long peak_before = peak_kib();
    std::string text;
    {
        Bounded_process bounded(uint64_t(256) << 20);
        Game_basic_log log;
        log.set_file_cap(cap.bytes);
        log.file_names = user_names();
        log.rotate();
        text = log.get_text(1);
    }
    EXPECT_LT(peak_kib() - peak_before, 64 * 1024) << "KiB more at the peak";
    EXPECT_EQ(text, head.substr(0, 1000));
    struct stat moved {};
    ASSERT_EQ(stat("log/log_user_1.txt", &moved), 0);
    EXPECT_EQ(static_cast<uint64_t>(moved.st_size), size);
    // Still sparse: nothing was written out.
    EXPECT_LT(static_cast<uint64_t>(moved.st_blocks) * 512, uint64_t(1) << 20);
    EXPECT_EQ(read_file("log/log_user_2.txt"), "the run before");
    EXPECT_EQ(read_file("log/log_user_0.txt"), "");
}
