/*
 * Calls two device test functions from a script and expects a fixed string and nil, and an
 * ArgumentError when an argument is missing.
 */
#include "game_basic/mruby_common/script_fixture.h"

namespace zlt::test {
namespace {

class Test_functions_test : public Script_fixture {};

TEST_F(Test_functions_test, FindNoDevice) {
    EXPECT_EQ(query("ZoltaCommonTestFunctions.do_android_call_test(1, 2)"), "\"is not Android.\"");
    EXPECT_EQ(query("ZoltaCommonTestFunctions.do_enum_file_test"), "nil");
    EXPECT_EQ(query("ZoltaCommonTestFunctions.do_android_call_test(1)").rfind("raised ArgumentError", 0), 0u);
}

}  // namespace
}  // namespace zlt::test
