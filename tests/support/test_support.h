#pragma once
// Helpers shared by every test program.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zlt::test {

// The project's root, where resources/ and the source tree are.
std::string source_dir();
// The shared image corpus beside the project's root.
std::string corpus_dir();
// The fresh temporary directory this test process runs in (its cwd).
std::string work_dir();

// Whole-file helpers on real files; read_file returns "" when missing.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

// Runs argv[0] (searched in PATH) with its output going to log_file; true on
// exit status 0 within `seconds` (past them it is killed and the test fails).
bool run_program(const std::vector<std::string>& argv, const std::string& log_file, double seconds = 120);

// Waits at most `seconds` for a child's end; true (and its wait status in
// `status`) once it has ended.
bool wait_child(pid_t pid, double seconds, int* status = nullptr);
// Ends a child that is asked to end by `sig`: waits `seconds` for it, then
// kills it, and the test fails naming `what`. Its wait status, or -1 when it
// had to be killed.
int end_child(pid_t pid, int sig, double seconds, const std::string& what);

// A small cap of Log.txt (the log_file_bytes limit) for one test, the
// default again after it; `bytes` for the logs the test makes.
struct Scoped_log_file_cap {
    const uint64_t bytes;
    explicit Scoped_log_file_cap(uint64_t bytes);
    ~Scoped_log_file_cap();
    Scoped_log_file_cap(const Scoped_log_file_cap&) = delete;
    Scoped_log_file_cap& operator=(const Scoped_log_file_cap&) = delete;
};

}  // namespace zlt::test
