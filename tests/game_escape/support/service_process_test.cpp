// The fixture service's process: a stop is bounded whatever the child does.
#include "game_escape/support/service_process.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/test_support.h"

namespace zlt::test {
namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(Service_process_test, the_service_stops_at_once) {
    std::filesystem::create_directories("tree");
    Service_process service(work_dir() + "/tree");
    ASSERT_TRUE(service.start());
    const auto start = std::chrono::steady_clock::now();
    service.stop();
    EXPECT_LT(seconds_since(start), 2.0);
}

// A stand-in that announces itself as the service does and then ignores
// SIGTERM: the stop kills it after its bound and fails the test, saying so.
TEST(Service_process_test, a_child_that_ignores_sigterm_is_killed_and_reported) {
    write_file("stubborn.py",
               "import signal, time\n"
               "signal.signal(signal.SIGTERM, signal.SIG_IGN)\n"
               "print('listening 1', flush=True)\n"
               "while True:\n"
               "    time.sleep(1)\n");
    Service_process service(work_dir() + "/tree");
    service.script = work_dir() + "/stubborn.py";
    service.stop_seconds = 1;
    ASSERT_TRUE(service.start());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NONFATAL_FAILURE(service.stop(), "did not end within 1 s of SIGTERM: killed");
    const double took = seconds_since(start);
    EXPECT_GE(took, 1.0);
    EXPECT_LT(took, 10.0);
    // Stopped for good: a second stop has nothing left to wait for.
    const auto again = std::chrono::steady_clock::now();
    service.stop();
    EXPECT_LT(seconds_since(again), 1.0);
}

}  // namespace
}  // namespace zlt::test
