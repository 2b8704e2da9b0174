/*
 * Drives Logger through Log.txt in the working directory and checks two outlets side by side: the
 * file text, read back with read_file, and the calls that a Recording_handler collects. The tests
 * rely on starting with a Logger that has not logged yet, because the first line or flush of a run
 * truncates the file and lines logged before the first handler are held for it. Handlers live on
 * the stack, so each one is taken out of the Logger before it dies. The cap tests set a small byte
 * limit and call end_run to get the closing count of dropped lines.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_support.h"
#include "system/logger.h"
#include "system/logger_utility.h"

using zlt::system::Log_handler;
using zlt::system::Log_type;
using zlt::system::Logger;
using zlt::system::Logger_utility;
using zlt::test::read_file;

namespace {

// Keeps level and bare message apart, so a test can tell what the handler was given from the
// prefixed line in the file. The level is stored as int because some tests log the value 7, which
// has no prefix.
struct Recording_handler : Log_handler {
    std::vector<std::pair<int, std::string>> lines;
    int flushes = 0;
    void log(Log_type::Enum level, const std::string& message) override { lines.emplace_back(level, message); }
    void flush() override { ++flushes; }
};

// Removes itself from the logger even when an assertion fails.
struct Installed_handler : Recording_handler {
    // Lines held for the first handler are delivered inside this call. A class derived from this
    // one is not yet constructed then, so such lines reach Recording_handler::log and not a
    // further override.
    Installed_handler() { Logger::set_handler(this); }
    ~Installed_handler() override { Logger::set_handler(nullptr); }
};

// Whole text of the line that marks the cap, for a cap of exactly 100 bytes. Tests that compare
// against it must set that cap, since the number is part of the text.
const std::string cap_line_of_100 =
    "Warn : this log file has reached its cap of 100 bytes for the run (limits.log_file_bytes); the rest of this "
    "run's lines are dropped, but for the engine's own warnings and errors up to 262144 bytes\n";

// Builds the closing line that end_run writes once the cap was reached. For example,
// dropped_line(100, 5) ends in "cap of 100 bytes (limits.log_file_bytes): 5" and a line end.
std::string dropped_line(uint64_t cap, int lines) {
    return "Warn : this run's lines dropped at the log file cap of " + std::to_string(cap) +
           " bytes (limits.log_file_bytes): " + std::to_string(lines) + "\n";
}

// Splits at '\n' and leaves the line ends out. Blank lines stay as empty strings, a final '\n'
// adds no extra entry, and empty text gives an empty vector.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // Text behind the last '\n' still counts as a line, so an unfinished last line in the file
    // shows up in the tests instead of vanishing.
    if (start != text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

TEST(Logger, first_line_truncates_old_file_and_later_lines_append) {
    // The old content must be there beforehand: without it, a Logger that appends from the start
    // would pass as well.
    zlt::test::write_file("Log.txt", "a line of the previous run\n");
    Logger::log(Log_type::Info, "first");
    EXPECT_EQ(read_file("Log.txt"), "Info : first\n");
    Logger::log(Log_type::Warn, "second");
    EXPECT_EQ(read_file("Log.txt"), "Info : first\nWarn : second\n");
}

TEST(Logger, first_flush_truncates_when_it_comes_first) {
    zlt::test::write_file("Log.txt", "a line of the previous run\n");
    Installed_handler handler;
    // No line has been logged yet, so it is the flush that opens the file and clears the old run.
    // The later log and second flush must then keep what is there, which shows that truncation
    // happens once a run, whichever call comes first.
    Logger::flush();
    EXPECT_EQ(read_file("Log.txt"), "");
    EXPECT_EQ(handler.flushes, 1);
    Logger::log(Log_type::Error, "after flush");
    Logger::flush();
    EXPECT_EQ(read_file("Log.txt"), "Error : after flush\n");
    EXPECT_EQ(handler.flushes, 2);
}

TEST(Logger, writes_prefix_and_message_and_hands_both_unchanged_to_handler) {
    struct Case {
        int level;
        std::string message;
        std::string line;
    };
    // The expected lines show that the message is written as it is: inner line ends are not
    // escaped, a zero byte does not end the text, and an empty message still leaves its prefix.
    // The explicit lengths 8 and 17 are needed because a string built from a plain literal would
    // stop at the zero byte; 17 is 8 for the prefix, 8 for the message and 1 for the line end.
    const std::vector<Case> cases = {
        {Log_type::Debug, "d", "Debug : d\n"},
        {Log_type::Info, "i", "Info : i\n"},
        {Log_type::Warn, "w", "Warn : w\n"},
        {Log_type::Error, "e", "Error : e\n"},
        {Log_type::Fatal, "f", "Fatal : f\n"},
        {7, "no prefix", "no prefix\n"},
        {Log_type::Info, "", "Info : \n"},
        {Log_type::Warn, "one\ntwo\r\nthree", "Warn : one\ntwo\r\nthree\n"},
        {Log_type::Debug, std::string("nul\0byte", 8), std::string("Debug : nul\0byte\n", 17)},
    };
    Installed_handler handler;
    std::string expected;
    for (const Case& c : cases) {
        // The cast lets the table carry 7, a level outside the named ones, which is written
        // without a prefix but still handed on with its number.
        Logger::log(static_cast<Log_type::Enum>(c.level), c.message);
        expected += c.line;
    }
    EXPECT_EQ(read_file("Log.txt"), expected);
    ASSERT_EQ(handler.lines.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(handler.lines[i].first, cases[i].level) << i;
        EXPECT_EQ(handler.lines[i].second, cases[i].message) << i;
    }
}

TEST(Logger, removed_handler_receives_nothing_more) {
    Recording_handler handler;
    // Installing and removing a handler before any line uses up the holding of early lines. That
    // is why "before", logged while no handler is set, is not delivered when the handler comes
    // back.
    Logger::set_handler(&handler);
    Logger::set_handler(nullptr);
    Logger::log(Log_type::Info, "before");
    Logger::set_handler(&handler);
    Logger::log(Log_type::Info, "during");
    Logger::set_handler(nullptr);
    Logger::log(Log_type::Info, "after");
    Logger::flush();
    // Installing through the record, as the game's system log does.
    Logger::get_out_file().handler = &handler;
    Logger::log(Log_type::Debug, "again");
    // The handler is a local without the removing destructor, so the record must be cleared by
    // hand before the test returns.
    Logger::get_out_file().handler = nullptr;

    EXPECT_EQ(read_file("Log.txt"), "Info : before\nInfo : during\nInfo : after\nDebug : again\n");
    ASSERT_EQ(handler.lines.size(), 2u);
    EXPECT_EQ(handler.lines[0].second, "during");
    EXPECT_EQ(handler.lines[1].second, "again");
    // The one flush came while no handler was installed, so it is not passed on later either.
    EXPECT_EQ(handler.flushes, 0);
}

// The system log opens long after the first lines of a run (the limits',
// the window's): they wait for it.
TEST(Logger, lines_before_the_first_handler_reach_it_once_in_order) {
    Logger::log(Log_type::Info, "system start");
    Logger::log(Log_type::Error, "a bad limit");
    Logger::log(static_cast<Log_type::Enum>(7), "two\nlines");
    Logger::log(Log_type::Debug, "");
    Recording_handler first, second;
    // Delivers the four held lines to the first handler in the order they were logged, with their
    // levels and unprefixed messages. They are used up by this: the second handler starts with the
    // next line logged.
    Logger::set_handler(&first);
    Logger::log(Log_type::Warn, "installed");
    Logger::set_handler(&second);
    Logger::log(Log_type::Info, "replaced");
    Logger::set_handler(nullptr);

    const std::vector<std::pair<int, std::string>> expected = {
        {Log_type::Info, "system start"}, {Log_type::Error, "a bad limit"}, {7, "two\nlines"},
        {Log_type::Debug, ""},            {Log_type::Warn, "installed"},
    };
    EXPECT_EQ(first.lines, expected);
    EXPECT_EQ(second.lines, (std::vector<std::pair<int, std::string>>{{Log_type::Info, "replaced"}}));
    EXPECT_EQ(read_file("Log.txt"),
              "Info : system start\nError : a bad limit\ntwo\nlines\nDebug : \nWarn : installed\nInfo : replaced\n");
}

TEST(Logger, lines_past_the_room_held_for_the_first_handler_are_counted_in_a_note) {
    const std::string message(1000, 'h');
    // Each held line is charged its message plus 8 bytes. With the 65536 bytes named in the note,
    // 65536 / 1008 gives 65 lines, which take 65520 bytes; a 66th would need 66528.
    const size_t fit = Logger::held_bytes_max / (message.size() + 8);
    // Three lines more than fit, so the note must count 3. The file is not affected by the holding
    // limit and gets them all.
    for (size_t i = 0; i < fit + 3; ++i) Logger::log(Log_type::Info, message);
    Installed_handler handler;
    // The held lines come first and the note last, as one extra entry at Warn level. The size is
    // asserted because the checks below index up to that entry.
    ASSERT_EQ(handler.lines.size(), fit + 1);
    for (size_t i = 0; i < fit; ++i) ASSERT_EQ(handler.lines[i].second, message) << i;
    EXPECT_EQ(handler.lines[fit].first, Log_type::Warn);
    EXPECT_EQ(handler.lines[fit].second, "3 lines logged before this file was opened are in ./Log.txt alone: the "
                                         "first 65536 bytes were kept for it");
}

TEST(Logger, past_the_cap_the_engines_warnings_and_errors_take_the_reserve) {
    // The first line takes 12 bytes and the second would take 98, which passes 100, so the cap
    // line is written in its place. From then on only Warn, Error and Fatal lines without the
    // "User log: " start are kept, and they draw on a separate 262144 bytes.
    zlt::test::Scoped_log_file_cap cap(100);
    Installed_handler handler;
    struct Case {
        int level;
        std::string message;
        bool kept;
    };
    // One such Error line is 61449 bytes: 8 of prefix, 61440 of text and the line end. Four make
    // 245796 and the three small engine lines before them 61, so a fifth would pass 262144 while a
    // short line still fits.
    const std::string big(60 * 1024, 'b');
    const std::vector<Case> cases = {
        {Log_type::Info, "fits", true},
        // The cap line in its place.
        {Log_type::Info, std::string(90, 'i'), false},
        {Log_type::Warn, "engine warn", true},
        {Log_type::Error, "engine error", true},
        {Log_type::Fatal, "engine fatal", true},
        {Log_type::Info, "engine info", false},
        {Log_type::Debug, "engine debug", false},
        {7, "no level", false},
        {Log_type::Warn, "User log: game warn", false},
        {Log_type::Error, "User log: game error", false},
        // 256 KiB hold four of these beside the small ones, not a fifth.
        {Log_type::Error, big, true},
        {Log_type::Error, big, true},
        {Log_type::Error, big, true},
        {Log_type::Error, big, true},
        {Log_type::Error, big, false},
        {Log_type::Error, "still room for a short one", true},
    };
    std::string expected;
    int dropped = 0;
    for (const Case& c : cases) {
        Logger::log(static_cast<Log_type::Enum>(c.level), c.message);
        // The expected text comes from compose_line, so this test is about which lines are kept;
        // the prefixes themselves are checked with literal text elsewhere.
        if (c.kept)
            expected += Logger::compose_line(static_cast<Log_type::Enum>(c.level), c.message);
        else
            ++dropped;
        // The loop variable is a reference into the vector, so comparing addresses picks out the
        // first case. The cap line belongs right behind it, where the second line would have gone.
        if (&c == &cases[0]) expected += cap_line_of_100;
    }
    // Writes the count, here 7 lines. It has to come before the file is read, as the total is
    // known only when the run ends.
    Logger::end_run();
    expected += dropped_line(100, dropped);
    const std::string file = read_file("Log.txt");
    // Compared as a bool so that a failure prints the sizes and the tail and not two texts of some
    // 240 KiB.
    EXPECT_TRUE(file == expected) << file.size() << " bytes, not " << expected.size() << "; ends "
                                  << file.substr(file.size() - 200);
    // The cap limits Log.txt alone: the handler gets the dropped lines too.
    EXPECT_EQ(handler.lines.size(), cases.size());
}

// The first line past the cap gives way to the cap line; a warning there is kept after it.
TEST(Logger, a_warning_that_reaches_the_cap_follows_the_cap_line) {
    zlt::test::Scoped_log_file_cap cap(100);
    // With prefix and line end this is 208 bytes, over the cap on its own. The cap line therefore
    // comes first in the file, and the warning follows from the reserve. Nothing is lost, yet
    // end_run still writes its count, as 0, because the cap was reached.
    Logger::log(Log_type::Warn, std::string(200, 'w'));
    Logger::end_run();
    EXPECT_EQ(read_file("Log.txt"), cap_line_of_100 + "Warn : " + std::string(200, 'w') + "\n" + dropped_line(100, 0));
}

TEST(Logger, unopenable_file_loses_lines_but_not_the_handler_and_is_retried) {
    // A directory in the file's place makes every open fail.
    ASSERT_EQ(mkdir("Log.txt", 0700), 0);
    Installed_handler handler;
    Logger::log(Log_type::Error, "lost");
    // The flush fails to open the file as well. It must leave the Logger able to try again on the
    // next line.
    Logger::flush();
    ASSERT_EQ(handler.lines.size(), 1u);
    EXPECT_EQ(handler.lines[0].second, "lost");

    // With the directory gone, the next line opens the file. The line logged meanwhile is not made
    // up for: the file starts with "kept", while the handler has both.
    ASSERT_EQ(rmdir("Log.txt"), 0);
    Logger::log(Log_type::Info, "kept");
    EXPECT_EQ(read_file("Log.txt"), "Info : kept\n");
    EXPECT_EQ(handler.lines.size(), 2u);
}

TEST(Logger, lines_from_many_threads_stay_whole) {
    const int thread_count = 8;
    const int lines_per_thread = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([t] {
            // Levels repeat after five threads, so threads 0 and 5 share a prefix. Lines are told
            // apart by the thread number in the text.
            Log_type::Enum level = static_cast<Log_type::Enum>(t % 5);
            // Long enough that a torn write would show.
            std::string filler(100 + t * 17, static_cast<char>('a' + t));
            for (int i = 0; i < lines_per_thread; ++i)
                Logger::log(level, "thread " + std::to_string(t) + " line " + std::to_string(i) + " " + filler);
        });
    }
    // Joining comes before reading: the file is complete only when every writer has returned.
    for (std::thread& thread : threads) thread.join();

    std::vector<std::string> lines = split_lines(read_file("Log.txt"));
    ASSERT_EQ(lines.size(), static_cast<size_t>(thread_count * lines_per_thread));
    // Holds, for each thread, the number its next line must have. Lines of different threads may
    // mix in any order, but a lost, doubled or swapped line of one thread breaks its count.
    std::vector<int> next(thread_count, 0);
    for (const std::string& line : lines) {
        int t = -1;
        for (int candidate = 0; candidate < thread_count; ++candidate) {
            std::string head = std::string(Logger::prefix(static_cast<Log_type::Enum>(candidate % 5))) + "thread " +
                               std::to_string(candidate) + " line ";
            // The head runs up to " line " and includes the level's prefix, so it matches one
            // candidate at most. A line torn at its start matches none and leaves t at -1.
            if (line.compare(0, head.size(), head) == 0) t = candidate;
        }
        ASSERT_NE(t, -1) << line.substr(0, 60);
        // Each thread's lines arrive whole and in its own order.
        std::string expected = std::string(Logger::prefix(static_cast<Log_type::Enum>(t % 5))) + "thread " +
                               std::to_string(t) + " line " + std::to_string(next[t]) + " " +
                               std::string(100 + t * 17, static_cast<char>('a' + t));
        ASSERT_EQ(line, expected);
        ++next[t];
    }
    for (int t = 0; t < thread_count; ++t) EXPECT_EQ(next[t], lines_per_thread);
}

TEST(Logger, handler_that_logs_does_not_block) {
    // Logs again from inside the handler call, which would hang if Logger still held a lock that
    // cannot be taken twice while it calls out.
    struct Echo_handler : Installed_handler {
        void log(Log_type::Enum level, const std::string& message) override {
            Recording_handler::log(level, message);
            // rfind with position 0 tests only the start of the message. Echoes are not echoed
            // again, which ends the recursion after one step.
            if (message.rfind("echo ", 0) != 0) Logger::log(Log_type::Debug, "echo " + message);
        }
    };
    Echo_handler handler;
    // From a second thread too, while the main thread holds nothing.
    std::thread other([] { Logger::log(Log_type::Info, "from thread"); });
    other.join();
    Logger::log(Log_type::Warn, "from main");
    // Each line stands before its own echo, so the file is written before the handler is called.
    EXPECT_EQ(read_file("Log.txt"),
              "Info : from thread\nDebug : echo from thread\nWarn : from main\nDebug : echo from main\n");
    EXPECT_EQ(handler.lines.size(), 4u);
}

TEST(Logger, errors_reach_stderr_only_while_switched_on) {
    // Capturing starts before the first line, so "before" would be seen if errors went to stderr
    // without being switched on.
    testing::internal::CaptureStderr();
    Logger::log(Log_type::Error, "before");
    Logger::set_errors_to_stderr(true);
    Logger::log(Log_type::Info, "quiet");
    Logger::log(Log_type::Warn, "quiet too");
    Logger::log(Log_type::Error, "shown");
    Logger::log(Log_type::Fatal, "shown too");
    Logger::set_errors_to_stderr(false);
    Logger::log(Log_type::Error, "after");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error : shown\nFatal : shown too\n");
    // The switch does not influence the file: all six lines are there, those of the time before
    // and after included.
    EXPECT_EQ(split_lines(read_file("Log.txt")).size(), 6u);
}

// As at start-up: the first line comes before the limits are read.
TEST(Logger, cap_takes_one_line_that_says_so_then_drops_and_counts_at_the_end) {
    zlt::test::write_file("Log.txt", std::string(1000, 'o'));
    Logger::log(Log_type::Info, "system start");
    const std::string first = "Info : system start\n";
    zlt::test::Scoped_log_file_cap cap(100);
    Installed_handler handler;
    // Nothing dropped: the end of the run adds nothing.
    Logger::end_run();
    std::string expected = first;
    // 20 bytes, then 14 each: five lines fit, the sixth would pass the cap.
    for (int i = 0; i < 10; ++i) {
        Logger::log(Log_type::Info, "line " + std::to_string(i));
        if (i < 5) expected += "Info : line " + std::to_string(i) + "\n";
    }
    expected += cap_line_of_100;
    EXPECT_EQ(read_file("Log.txt"), expected);
    // The handler's file has a cap of its own; it got the first line too.
    EXPECT_EQ(handler.lines.size(), 11u);

    Logger::end_run();
    expected += dropped_line(100, 5);
    EXPECT_EQ(read_file("Log.txt"), expected);
    // The count was the last line.
    Logger::log(Log_type::Error, "after the end");
    Logger::end_run();
    EXPECT_EQ(read_file("Log.txt"), expected);
    EXPECT_EQ(handler.lines.size(), 12u);
}

TEST(Logger, cap_counts_lines_from_many_threads) {
    zlt::test::Scoped_log_file_cap cap(10000);
    const int thread_count = 8;
    const int lines_per_thread = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < lines_per_thread; ++i) Logger::log(Log_type::Info, std::string(50, 'x'));
        });
    for (std::thread& thread : threads) thread.join();
    Logger::end_run();
    std::vector<std::string> lines = split_lines(read_file("Log.txt"));
    const std::string line = "Info : " + std::string(50, 'x');
    // Each line is 58 bytes with its end, so 10000 / 58 gives 172 lines, or 9976 bytes. The cap
    // line and the count make 174, and 4000 - 172 leaves 3828 dropped. All messages are equal, so
    // the result does not depend on how the threads take turns.
    const int written = static_cast<int>(10000 / (line.size() + 1));
    ASSERT_EQ(lines.size(), static_cast<size_t>(written + 2));
    for (int i = 0; i < written; ++i) ASSERT_EQ(lines[i], line) << i;
    EXPECT_NE(lines[written].find("has reached its cap of 10000 bytes"), std::string::npos);
    EXPECT_EQ(lines[written + 1] + "\n", dropped_line(10000, thread_count * lines_per_thread - written));
}

TEST(Logger, line_longer_than_64_KiB_is_cut_with_a_mark) {
    struct Case {
        std::string message;
        std::string line;
    };
    // The mark carries the size of the whole message and the line end. Its own length depends on
    // the number of digits, so the room left for text must be worked out for each message.
    auto mark = [](size_t bytes) { return " [cut: the message had " + std::to_string(bytes) + " bytes]\n"; };
    auto cut = [&](const std::string& message, size_t kept) { return "Info : " + message.substr(0, kept) + mark(message.size()); };
    // What a line has left after the 7 bytes of "Info : ", for text, mark and line end together.
    const size_t room = Logger::line_bytes_max - 7;
    // One byte, then two a character: the cut falls between characters.
    std::string wide = "x";
    while (wide.size() < 100 * 1024) wide += "\xC3\xA9";
    const std::string just_fits(room - 1, 'a'), one_more(room, 'b'), long_one(100 * 1024, 'c');
    // With a line limit of 65536 the room is 65529 and the mark takes 37 bytes, which leaves
    // 65492. That is even and would split a pair, so 65491 bytes are kept.
    const size_t wide_kept = room - mark(wide.size()).size();
    const std::vector<Case> cases = {
        // 64 KiB with the line end fit whole.
        {just_fits, "Info : " + just_fits + "\n"},
        {one_more, cut(one_more, room - mark(one_more.size()).size())},
        {long_one, cut(long_one, room - mark(long_one.size()).size())},
        {wide, cut(wide, wide_kept % 2 == 1 ? wide_kept : wide_kept - 1)},
    };
    Installed_handler handler;
    std::string expected;
    for (size_t i = 0; i < cases.size(); ++i) {
        Logger::log(Log_type::Info, cases[i].message);
        expected += cases[i].line;
        EXPECT_LE(cases[i].line.size(), Logger::line_bytes_max) << i;
        // compose_line must cut just as the file does, since other code can use it to predict a
        // line.
        EXPECT_TRUE(Logger::compose_line(Log_type::Info, cases[i].message) == cases[i].line) << i;
    }
    EXPECT_EQ(cases[2].line.size(), Logger::line_bytes_max);
    // The cut moved back by one byte, not into a character.
    EXPECT_EQ(cases[3].line.size(), Logger::line_bytes_max - 1);
    const std::string file = read_file("Log.txt");
    EXPECT_TRUE(file == expected) << file.size() << " bytes, not " << expected.size();
    // The handler's file cuts its own.
    ASSERT_EQ(handler.lines.size(), cases.size());
    EXPECT_EQ(handler.lines[2].second.size(), long_one.size());
}

TEST(Logger_utility, debug_message_names_the_source) {
    struct Case {
        const char* text;
        const char* file;
        int line;
        std::string expected;
    };
    // A null file ends the message after " file:" and leaves the line number out, while a null
    // text gives an empty result whatever the rest is. Empty strings are not treated like null:
    // they keep the full form.
    const std::vector<Case> cases = {
        {"not inited. ", "system/logger", 331, "not inited.  file:system/logger, line:331."},
        {"SDL_Init fail. no display", "framework/main_window/main_window_sdl", 12,
         "SDL_Init fail. no display file:framework/main_window/main_window_sdl, line:12."},
        {"", "", 0, " file:, line:0."},
        {"negative", "a", -5, "negative file:a, line:-5."},
        {"text", nullptr, 331, "text file:"},
        {nullptr, "system/logger", 331, ""},
        {nullptr, nullptr, 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Logger_utility::debug_message(c.text, c.file, c.line), c.expected);
}
