# Motion commands: lists of commands that move, turn and scale a sprite
# over the frames, wait for a motion to end and start again (loop).
game.loading do |loader|
  loader.add(:hero, "hero")
  loader.add_library({:id => 90})
end

game.on_init do
  scene(:motions) do |motions|
    SampleKit.screen(motions, "Motion commands")
    note = [170, 210, 255, 255]
    heroes = {}
    # Left and right over a second each: move_frame, then wait_motion.
    heroes[:slide] = [40, 70, [40, 144], "move_frame, wait_motion, loop", [
      {:name => :loop, :loop => true},
      {:name => :move_frame, :x => 680, :y => 70, :frame => 60}, {:name => :wait_motion},
      {:name => :move_frame, :x => 40, :y => 70, :frame => 60}, {:name => :wait_motion}]]
    # Turning for ever: rotation_dir.
    heroes[:spin] = [80, 230, [60, 340], "rotation_dir", [{:name => :rotation_dir, :r => 0.05}]]
    # Growing and shrinking: scale_frame.
    heroes[:pulse] = [340, 230, [320, 340], "scale_frame, loop", [
      {:name => :loop, :loop => true},
      {:name => :scale_frame, :x => 1.6, :y => 1.6, :frame => 30}, {:name => :wait_motion},
      {:name => :scale_frame, :x => 1.0, :y => 1.0, :frame => 30}, {:name => :wait_motion}]]
    # Round a square at a speed: move, then wait_motion at each corner.
    heroes[:square] = [600, 180, [580, 380], "move at a speed, loop", [
      {:name => :loop, :loop => true},
      {:name => :move, :x => 700, :y => 180, :v => 4}, {:name => :wait_motion},
      {:name => :move, :x => 700, :y => 300, :v => 4}, {:name => :wait_motion},
      {:name => :move, :x => 600, :y => 300, :v => 4}, {:name => :wait_motion},
      {:name => :move, :x => 600, :y => 180, :v => 4}, {:name => :wait_motion}]]
    heroes.each do |name, (x, y, (label_x, label_y), label, commands)|
      hero = motions.add(:image, {:name => name, :texture => :hero, :position => [x, y]})
      hero.set_commands(:motion, :show, commands)
      hero.run_commands(:motion, :show)
      SampleKit.text(motions, label_x, label_y, 260, 24, label, 16, note)
    end
    SampleKit.log("motion shown")
  end
  scene_change(:motions)
end
