# Two scenes: a title and a field. Changing the scene removes every sprite
# and runs the other scene's block, which builds that scene anew.
game.loading do |loader|
  loader.add(:hero, "hero")
  loader.add_library({:id => 90})
end

game.on_init do
  visits = 0
  scene(:title) do |title|
    SampleKit.screen(title, "Two scenes: the title")
    SampleKit.text(title, 200, 140, 400, 60, "The title scene", 40, [255, 200, 80, 255])
    SampleKit.button(title, 320, 260, 160, 44, "Play") { scene_change(:field) }
    SampleKit.log("scenes title")
  end
  scene(:field) do |field|
    visits += 1
    SampleKit.screen(field, "Two scenes: the field")
    field.add(:image, {:name => :hero, :texture => :hero, :position => [368, 160]})
    SampleKit.text(field, 280, 250, 400, 30, "The field scene, visit #{visits}", 22)
    SampleKit.button(field, 300, 330, 200, 44, "Back to the title") { scene_change(:title) }
    SampleKit.log("scenes field #{visits}")
  end
  scene_change(:title)
end
