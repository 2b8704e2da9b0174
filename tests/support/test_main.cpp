// Runs each test process in a temporary working directory of its own: the
// engine writes "./Log.txt" and its caches relative to the working directory,
// and ctest runs many test processes at once.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zlt::test {
extern std::string g_work_dir;
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::string base = std::filesystem::temp_directory_path().string() + "/zlt_test_XXXXXX";
    if (mkdtemp(base.data()) == nullptr || chdir(base.c_str()) != 0) {
        perror("zlt test: temporary directory");
        return 2;
    }
    zlt::test::g_work_dir = base;
    int result = RUN_ALL_TESTS();
    if (std::getenv("ZLT_KEEP_TEST_DIR") == nullptr) {
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(base, ignored);
    }
    return result;
}
