/*
 * Tests file access confined to relative paths below the working directory: opening readers and
 * writers, moving files, and refusing paths that are absolute, empty or contain a ".." component.
 * Streams belong to a Reader or Writer holder, which closes its stream when it is destroyed or
 * successfully reopened. The tests work on real files in the current directory and compare
 * directory trees, captured log lines and open descriptor counts before and after.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "system/local_file.h"
#include "system/log_handler.h"
#include "system/logger.h"

using zlt::system::Local_file;
using zlt::system::Log_type;
namespace fs = std::filesystem;

namespace {

// Receives log lines while it is alive, in addition to what goes to Log.txt. There is one handler
// slot and the destructor clears it, so two of these must not overlap: the first to go would
// disconnect the other.
struct Captured_lines : zlt::system::Log_handler {
    std::vector<std::pair<Log_type::Enum, std::string>> lines;
    Captured_lines() { zlt::system::Logger::set_handler(this); }
    ~Captured_lines() override { zlt::system::Logger::set_handler(nullptr); }
    void log(Log_type::Enum level, const std::string& message) override {
        lines.emplace_back(level, message);
    }
};

// Everything below the working directory except the log file.
std::set<std::string> tree() {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator("."))
        if (entry.path() != "./Log.txt") names.insert(entry.path().string());
    return names;
}

// Listing the directory itself opens a descriptor, which is counted too. Only compare results of
// this function with each other; the extra one then cancels out.
size_t open_descriptors() {
    size_t count = 0;
    for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it) ++count;
    return count;
}

std::string read_all(std::ifstream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(Local_file, writer_creates_directories_and_an_empty_file) {
    {
        Local_file file;
        Local_file::Writer writer;
        ASSERT_TRUE(file.get_writer_stream("x/y/z.txt", writer));
        ASSERT_NE(writer.stream, nullptr);
        EXPECT_TRUE(fs::is_directory("x"));
        EXPECT_TRUE(fs::is_directory("x/y"));
        EXPECT_TRUE(fs::is_regular_file("x/y/z.txt"));
        // Checked before anything is written: opening alone must already create the file.
        EXPECT_EQ(fs::file_size("x/y/z.txt"), 0u);
        *writer.stream << "saved";
    }
    // The holder's destruction closes the stream and so writes it out.
    EXPECT_EQ(zlt::test::read_file("x/y/z.txt"), "saved");
}

TEST(Local_file, writer_into_existing_directories_and_without_directory) {
    fs::create_directories("x/y");
    Local_file file;
    Local_file::Writer first;
    EXPECT_TRUE(file.get_writer_stream("x/y/z.txt", first));
    Local_file::Writer second;
    EXPECT_TRUE(file.get_writer_stream("./x//w.txt", second));
    Local_file::Writer third;
    EXPECT_TRUE(file.get_writer_stream("z.txt", third));
    // Comparing the whole tree also proves that nothing extra was made. The doubled slash in
    // "./x//w.txt" leads to the same x directory.
    EXPECT_EQ(tree(), (std::set<std::string>{"./x", "./x/y", "./x/y/z.txt", "./x/w.txt", "./z.txt"}));
}

TEST(Local_file, writer_truncates_an_existing_file) {
    zlt::test::write_file("old.txt", "earlier content");
    Local_file file;
    Local_file::Writer writer;
    ASSERT_TRUE(file.get_writer_stream("old.txt", writer));
    // The writer is still open here, so the old content must go at opening and not at closing.
    EXPECT_EQ(fs::file_size("old.txt"), 0u);
}

TEST(Local_file, refused_paths_log_and_create_nothing) {
    zlt::test::write_file("a/keep.txt", "k");
    const std::set<std::string> before = tree();
    // This path lies outside the test's own directory and may already exist, so the test asks for
    // no change instead of absence.
    const bool parent_had_x = fs::exists("../x");
    // "a/../b/c.txt" would end up inside the working directory, but it is refused as well: a ".."
    // component is enough, wherever the path leads.
    const char* paths[] = {"/etc/passwd", "/tmp/zlt_refused.txt", "../x", "a/../../x", "a/..", "..", "a/../b/c.txt", ""};
    for (const char* path : paths) {
        for (int writing = 0; writing < 2; ++writing) {
            Captured_lines captured;
            Local_file file;
            bool opened;
            if (writing) {
                Local_file::Writer writer;
                opened = file.get_writer_stream(path, writer);
                EXPECT_EQ(writer.stream, nullptr) << path;
            } else {
                Local_file::Reader reader;
                opened = file.get_reader_stream(path, reader);
                EXPECT_EQ(reader.stream, nullptr) << path;
            }
            EXPECT_FALSE(opened) << path;
            ASSERT_EQ(captured.lines.size(), 1u) << path;
            EXPECT_EQ(captured.lines[0].first, Log_type::Error);
            const std::string expected = std::string("Local_file refused the path \"") + path + "\" for " +
                                         (writing ? "writing" : "reading");
            // rfind with position 0 matches only at the start, so this is a prefix check. The rest
            // of the message holds the source location, which is checked separately below.
            EXPECT_EQ(captured.lines[0].second.rfind(expected, 0), 0u) << captured.lines[0].second;
            EXPECT_NE(captured.lines[0].second.find("system/local_file"), std::string::npos);
        }
    }
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(fs::exists("../x"), parent_had_x);
    EXPECT_FALSE(fs::exists("/tmp/zlt_refused.txt"));
    EXPECT_NE(zlt::test::read_file("Log.txt").find("Error : Local_file refused the path \"../x\""), std::string::npos);
}

TEST(Local_file, move_file_renames_regular_files_below_the_working_directory_only) {
    using Result = Local_file::Move_result;
    zlt::test::write_file("from.txt", "moved");
    zlt::test::write_file("other.txt", "stays");
    zlt::test::write_file("full/keep", "");
    fs::create_directory("empty_directory");
    struct Case {
        const char* from;
        const char* to;
        Result result;
        // Only a refused path logs an error. A missing source, or a target that is a directory, is
        // reported through the result alone.
        size_t error_lines;
    };
    // The rows depend on their order, as they work on the same tree. The first moves from.txt into
    // directories it has to create, and the second moves that file over other.txt, replacing
    // "stays" with "moved". The later rows must fail without touching it, which the checks after
    // the loop confirm. "full" is a directory, so as a source it counts as no_source.
    const Case cases[] = {
        {"from.txt", "new/dir/to.txt", Result::moved, 0},
        {"new/dir/to.txt", "other.txt", Result::moved, 0},
        {"missing.txt", "x.txt", Result::no_source, 0},
        {"full", "x.txt", Result::no_source, 0},
        {"other.txt", "full", Result::failed, 0},
        {"other.txt", "empty_directory", Result::failed, 0},
        {"other.txt", "../x", Result::failed, 1},
        {"/etc/hostname", "y.txt", Result::failed, 1},
    };
    for (const Case& c : cases) {
        Captured_lines captured;
        EXPECT_EQ(Local_file().move_file(c.from, c.to), c.result) << c.from << " " << c.to;
        EXPECT_EQ(captured.lines.size(), c.error_lines) << c.from << " " << c.to;
    }
    EXPECT_EQ(zlt::test::read_file("other.txt"), "moved");
    EXPECT_FALSE(fs::exists("from.txt"));
    EXPECT_FALSE(fs::exists("new/dir/to.txt"));
    EXPECT_FALSE(fs::exists("x.txt") || fs::exists("y.txt"));
    EXPECT_TRUE(fs::exists("full/keep"));
}

TEST(Local_file, names_that_only_contain_dots_are_allowed) {
    // Only a component that is exactly ".." is refused. Dots within a longer name, three dots, or
    // a leading "./" are ordinary.
    const char* allowed[] = {"..x", "x..", "a..b/c.txt", ".../d", "./e.txt", ".hidden/f"};
    for (const char* path : allowed) EXPECT_TRUE(Local_file::is_path_allowed(path)) << path;
    Local_file file;
    Local_file::Writer writer;
    EXPECT_TRUE(file.get_writer_stream("a..b/c.txt", writer));
    EXPECT_TRUE(fs::is_directory("a..b"));
}

TEST(Local_file, logged_path_cannot_forge_a_line) {
    Captured_lines captured;
    Local_file file;
    Local_file::Reader reader;
    // The path is refused for its "..", and the message quotes it. A raw line break there would
    // let the rest pass for a log line of its own.
    EXPECT_FALSE(file.get_reader_stream("../a\nInfo : forged", reader));
    ASSERT_EQ(captured.lines.size(), 1u);
    EXPECT_EQ(captured.lines[0].second.find('\n'), std::string::npos);
}

TEST(Local_file, reader_opens_in_binary_and_failure_keeps_the_holder) {
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end. The carriage return and 0xFF show that no byte is translated.
    zlt::test::write_file("a.txt", std::string("1\r\n\0\xFF", 5));
    Local_file file;
    Local_file::Reader reader;
    ASSERT_TRUE(file.get_reader_stream("a.txt", reader));
    std::ifstream* first = reader.stream;
    EXPECT_FALSE(file.get_reader_stream("missing.txt", reader));
    EXPECT_FALSE(file.get_reader_stream("missing/dir/b.txt", reader));
    EXPECT_FALSE(fs::exists("missing"));
    fs::create_directory("dir");
    // Linux lets a directory be opened for reading, so a successful open alone does not prove that
    // there is a file to read.
    EXPECT_FALSE(file.get_reader_stream("dir", reader));
    // After three failed opens the holder must still have the same stream, unread, so the full
    // content follows.
    ASSERT_EQ(reader.stream, first);
    EXPECT_EQ(read_all(*reader.stream), std::string("1\r\n\0\xFF", 5));
}

TEST(Local_file, second_open_closes_the_first_stream) {
    zlt::test::write_file("a.txt", "A");
    zlt::test::write_file("b.txt", "B");
    Local_file file;
    {
        Local_file::Reader reader;
        ASSERT_TRUE(file.get_reader_stream("a.txt", reader));
        const size_t with_one = open_descriptors();
        ASSERT_TRUE(file.get_reader_stream("b.txt", reader));
        // An equal count means that opening b.txt closed a.txt; a leaked stream would add one.
        EXPECT_EQ(open_descriptors(), with_one);
        EXPECT_EQ(read_all(*reader.stream), "B");
    }
    Local_file::Writer writer;
    ASSERT_TRUE(file.get_writer_stream("out1.txt", writer));
    *writer.stream << "first";
    ASSERT_TRUE(file.get_writer_stream("out2.txt", writer));
    // Closed, so its buffered bytes are on disk while the holder lives on.
    EXPECT_EQ(zlt::test::read_file("out1.txt"), "first");
}
