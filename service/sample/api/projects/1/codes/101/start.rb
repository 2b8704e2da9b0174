# The sample project: an orange hero on a dark field. A click on the hero
# moves it a little to the right and says so in the user log.

game.loading do |loader|
  loader.add(:hero, "hero")
end

game.on_init do
  scene(:field) do |field|
    hero = field.add(:image, {:name => :hero, :texture => :hero, :position => [288, 208]})
    # The game keeps its logger in @logger.
    logger = game.instance_variable_get(:@logger)
    logger.log(:info, "sample shown hero 288 208 64 64") if logger
    clicks = 0
    field.event(:hero, :on_click) do
      clicks += 1
      logger.log(:info, "sample clicked #{clicks}") if logger
    end
  end
  scene_change(:field)
end
