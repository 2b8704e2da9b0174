# The sample project: an orange hero on a dark field. A click on the hero
# moves it a little to the right (from the right edge back to the left) and
# says so in the user log.

game.loading do |loader|
  loader.add(:hero, "hero")
  loader.add_library({:id => 90})
end

game.on_init do
  scene(:field) do |field|
    SampleKit.screen(field, "Click the hero")
    hero = field.add(:image, {:name => :hero, :texture => :hero, :position => [288, 208]})
    # The game keeps its logger in @logger.
    logger = game.instance_variable_get(:@logger)
    logger.log(:info, "sample shown hero 288 208 64 64") if logger
    clicks = 0
    field.event(:hero, :on_click) do
      clicks += 1
      x, y = hero.get_position
      # A move command: the hero walks there over the next frames.
      step = x + 64 + 48 <= 640 ? 48 : 16 - x
      hero.set_commands(:motion, :step, [{:name => :move_by, :x => step, :y => 0, :v => 6}])
      hero.run_commands(:motion, :step)
      logger.log(:info, "sample clicked #{clicks} to #{(x + step).to_i} #{y.to_i}") if logger
    end
  end
  scene_change(:field)
end
