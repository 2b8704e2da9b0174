# Collision: balls (group 1) roll between two walls (group 2); the two
# groups are linked, so each touch of a wall is a collision event, which
# turns the ball round and gives it the wall's colour.
BALLS = 1
WALLS = 2

game.loading do |loader|
  loader.add(:ball, "ball")
  loader.add_library({:id => 90})
end

game.on_init do
  game.collision_group_pair(BALLS, WALLS, true)
  scene(:collision) do |field|
    SampleKit.screen(field, "Collision")
    # Each wall tells which way it sends a ball, and in which colour.
    [[40, 4, [240, 200, 60, 255]], [740, -4, [120, 230, 140, 255]]].each do |x, push, color|
      wall = SampleKit.box(field, x, 60, 20, 340, color)
      wall.collision(:rect, {:width => [20, 340], :position => [0, 0], :group_id => WALLS})
      wall.set_data(:push, push)
      wall.set_data(:color, color)
    end
    hits = 0
    counter = SampleKit.text(field, 300, 410, 300, 30, "Hits: 0", 20)
    [[100, 110, 3], [300, 210, 5], [500, 310, 7]].each_with_index do |(x, y, speed), index|
      ball = field.add(:image, {:name => "ball_#{index}".to_sym, :texture => :ball, :position => [x, y],
                                :color => [255, 255, 255, 255]})
      ball.collision(:circle, {:radius => 16, :position => [16, 16], :group_id => BALLS})
      ball.set_data(:speed, speed)
      ball.set_commands(:motion, :roll, [{:name => :move_dir, :x => speed, :y => 0}])
      ball.run_commands(:motion, :roll)
      ball.event(:on_collision) do |event|
        wall = event.pair[1]
        next unless wall
        push = wall.get_data(:push)
        next unless push
        # Turned once per touch: a ball already rolling away stays so.
        going = ball.get_data(:going) || 1
        next if (push > 0 ? 1 : -1) == going
        ball.set_data(:going, push > 0 ? 1 : -1)
        ball.set_commands(:motion, :roll, [{:name => :move_dir, :x => push * speed / 4.0, :y => 0}])
        ball.run_commands(:motion, :roll)
        ball.set_color(*wall.get_data(:color))
        hits += 1
        counter.set_text("Hits: #{hits}")
        SampleKit.log("collision hit #{hits}")
      end
    end
    SampleKit.log("collision shown")
  end
  scene_change(:collision)
end
