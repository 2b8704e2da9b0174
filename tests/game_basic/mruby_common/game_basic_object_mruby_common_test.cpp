#include "game_basic/mruby_common/script_fixture.h"

namespace zlt::test {
namespace {

class Api_test : public Script_fixture {};

TEST_F(Api_test, SmokeRunsTheLibraryAndAFiber) {
    load_library();
    EXPECT_EQ(query("ZoltaCommonTable[:fiber_mode]"), "0");
    EXPECT_EQ(query("ZoltaCommonSprite.superclass.superclass"), "Object");
    EXPECT_EQ(query("$n = 0; ZoltaCommonFiber.new(proc { |a| $n += a; Fiber.yield; $n += a }, 2, [5]); $n"), "5");
    frame();
    EXPECT_EQ(query("$n"), "10");
}

}  // namespace
}  // namespace zlt::test
