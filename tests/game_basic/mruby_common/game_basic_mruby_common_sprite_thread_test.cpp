// The script thread writes sprite records, the pool's queue and the script
// world while the main thread syncs them into the drawn world: 120 script
// frames of a script that makes, moves, re-parents and deletes sprites
// (run under ThreadSanitizer too).
#include "game_basic/mruby_common/sprite_script_fixture.h"

namespace zlt::test {
namespace {

class Sprite_thread_test : public Sprite_script_fixture {};

TEST_F(Sprite_thread_test, MakingMovingReparentingAndDeletingWhileTheRootSceneSyncs) {
    add_texture("box", 16, 16);
    ASSERT_TRUE(run(R"(
        $frame = 0
        $live = []
        $driver = scene_add(:collision, name: :driver)
        $driver.event(:on_step, proc {
          $frame += 1
          3.times { |i| $live << scene_add(:image, texture: :box, no_name: true,
                                           center_position: [($frame * 7 + i * 50) % 800, ($frame * 3) % 450]) }
          $live.each_with_index { |s, i| s.set_center_position((s.get_center_position[0] + 5) % 800, i % 450) }
          if $live.size > 4
            parent = $live[-1]
            parent.add_child($live[-2])
            $live[-3].add_child($live[-4]) if $frame % 2 == 0
            $live[-2].remove_from_parent if $frame % 3 == 0
          end
          $live.shift.delete while $live.size > 20
          $live[$frame % $live.size].set_visible($frame % 2 == 1) unless $live.empty?
        })
    )"));
    ASSERT_TRUE(script_frames(120));
    EXPECT_EQ(query("$frame >= 120"), "true");
    ASSERT_TRUE(script_frames(2));
    // Every record the script side holds has its drawn object, and no more.
    EXPECT_EQ(pool->sprites.size(), pool->objects.size());
    for (const auto& entry : pool->sprites) EXPECT_EQ(pool->objects.count(entry.first), 1u) << entry.first;
    EXPECT_TRUE(errors().empty()) << errors();
}

}  // namespace
}  // namespace zlt::test
