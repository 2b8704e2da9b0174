# Animation commands: a sprite sheet of four cells shown one after another
# (copy_rect, wait_animation, loop), slow or fast by a click, and the same
# walker crossing the screen with a motion list beside its animation.
game.loading do |loader|
  loader.add(:walker, "walker")
  loader.add_library({:id => 90})
end

# A looping animation through the four cells, each shown `frames` frames.
def walk(frames)
  [{:name => :loop, :loop => true}] +
    (0...4).map { |cell| [{:name => :copy_rect, :src => [cell, 0], :frame => frames}, {:name => :wait_animation}] }
           .flatten
end

# A sprite of one cell of the sheet, drawn `scale` times its size.
def walker(scene, name, x, y, scale)
  sprite = scene.add(:image, {:name => name, :texture => :walker, :position => [x, y]})
  sprite.set_src_size(32, 32)
  sprite.copy_rect(0, 0)
  sprite.set_dest_size(32 * scale, 32 * scale)
  sprite.set_center_offset(16 * scale, 16 * scale)
  sprite.set_position(x, y)
  # Clicks on the whole drawn cell (the shape was the sheet's size).
  sprite.collision(:rect, {:width => [32 * scale, 32 * scale], :position => [0, 0]})
  sprite.set_commands(:animation, :slow, walk(12))
  sprite.set_commands(:animation, :fast, walk(4))
  sprite.run_commands(:animation, :slow)
  sprite
end

game.on_init do
  scene(:animation) do |animation|
    SampleKit.screen(animation, "Animation commands")
    big = walker(animation, :big, 120, 90, 6)
    fast = false
    animation.event(:big, :on_click) do
      fast = !fast
      big.run_commands(:animation, fast ? :fast : :slow)
      SampleKit.log("animation #{fast ? "fast" : "slow"}")
    end
    SampleKit.text(animation, 60, 300, 340, 50, "copy_rect and wait_animation;\na click: faster or slower", 16,
                   [170, 210, 255, 255])
    crossing = walker(animation, :crossing, 440, 160, 3)
    crossing.set_commands(:motion, :cross, [
      {:name => :loop, :loop => true},
      {:name => :move_frame, :x => 700, :y => 160, :frame => 120}, {:name => :wait_motion},
      {:name => :move_frame, :x => 440, :y => 160, :frame => 120}, {:name => :wait_motion}])
    crossing.run_commands(:motion, :cross)
    SampleKit.text(animation, 440, 300, 340, 50, "the same animation beside\na motion list", 16, [170, 210, 255, 255])
    SampleKit.log("animation shown")
  end
  scene_change(:animation)
end
