#include <gtest/gtest.h>

#include "support/test_support.h"
#include "system/logger.h"

TEST(Logger_smoke, writes_prefixed_line) {
    zlt::system::Logger::log(zlt::system::Log_type::Info, "hello");
    EXPECT_EQ(zlt::test::read_file("Log.txt"), "Info : hello\n");
}
