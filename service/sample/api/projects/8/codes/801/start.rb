# Save data: a count kept in a save file of this project, read back by the
# loading block, so it survives the player's end and the next start.
game.loading do |loader|
  loader.add_library({:id => 90})
  loader.load_data(:count, "count")
end

game.on_init do
  scene(:counter) do |counter|
    SampleKit.screen(counter, "Save data")
    count = (SampleKit.service(:@loaded_data) || {})[:count]
    count = 0 unless count.is_a?(Integer)
    shown = SampleKit.text(counter, 250, 110, 400, 60, "Count: #{count}", 44, [255, 200, 80, 255])
    SampleKit.text(counter, 150, 190, 560, 60,
                   "The count is saved at every click: quit the player,\nstart it again, and it is still here.", 18,
                   [170, 210, 255, 255])
    save = lambda do
      shown.set_text("Count: #{count}")
      loader = SampleKit.service(:@loader)
      loader.save_data("count", count)
      loader.load
      SampleKit.log("save count #{count}")
    end
    SampleKit.button(counter, 250, 290, 140, 44, "+1") do
      count += 1
      save.call
    end
    SampleKit.button(counter, 410, 290, 140, 44, "Reset") do
      count = 0
      save.call
    end
    SampleKit.log("save loaded #{count}")
  end
  scene_change(:counter)
end
