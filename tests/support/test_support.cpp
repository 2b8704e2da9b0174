/*
 * Gives the tests whole-file access, child processes with a time limit and a cap on the log file.
 * run_program starts a child and waits through wait_child; one that overruns goes to end_child,
 * which kills it and records a test failure. work_dir returns what the test main stored before the
 * tests ran.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "system/limits.h"
#include "system/logger.h"

extern char** environ;

namespace zlt::test {

std::string g_work_dir;

std::string source_dir() { return ZLT_SOURCE_DIR; }

std::string corpus_dir() { return std::string(ZLT_SOURCE_DIR) + "/../shared/corpus"; }

std::string work_dir() { return g_work_dir; }

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

bool run_program(const std::vector<std::string>& argv, const std::string& log_file, double seconds) {
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The actions run in the order they were added: 1 is the log file by now, so making 2 a copy
    // of it sends errors there too.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = -1;
    int result = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) return false;
    int status = 0;
    // SIGKILL skips the wait that other signals get first, and the -1 that comes back makes the
    // result false.
    if (!wait_child(child, seconds, &status))
        status = end_child(child, SIGKILL, 0, argv[0] + " still running after " + std::to_string(static_cast<int>(seconds)) + " s");
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Looks at the child before the clock, so 0 seconds still polls once. A waitpid error other than
// EINTR, such as a child already reaped, also returns true, but with status -1.
bool wait_child(pid_t pid, double seconds, int* status) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int got = 0;
    for (;;) {
        const pid_t done = waitpid(pid, &got, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            if (status != nullptr) *status = done == pid ? got : -1;
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int end_child(pid_t pid, int sig, double seconds, const std::string& what) {
    // kill takes 0 and negative values as process groups, or as nearly all processes for -1, so
    // such a pid must not reach it.
    if (pid <= 0) return -1;
    int status = -1;
    if (sig != SIGKILL) {
        kill(pid, sig);
        if (wait_child(pid, seconds, &status)) return status;
    }
    kill(pid, SIGKILL);
    // A killed process ends at once; one stuck in the kernel is left behind
    // rather than holding the test.
    wait_child(pid, 10);
    ADD_FAILURE() << what << ": killed";
    return -1;
}

Scoped_log_file_cap::Scoped_log_file_cap(uint64_t bytes) : bytes(bytes) { system::Logger::set_file_cap(bytes); }

Scoped_log_file_cap::~Scoped_log_file_cap() { system::Logger::set_file_cap(system::Limits().log_file_bytes); }

}  // namespace zlt::test
