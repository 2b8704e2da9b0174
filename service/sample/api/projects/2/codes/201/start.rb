# Text sprites: sizes, colours, several lines, Japanese, a text measured
# with get_text_draw_size, and a counter whose text changes on each click.
game.loading do |loader|
  loader.add_library({:id => 90})
end

game.on_init do
  scene(:texts) do |texts|
    SampleKit.screen(texts, "Text sprites")
    y = 60
    [[12, [170, 210, 255, 255]], [16, [255, 255, 255, 255]], [24, [255, 200, 80, 255]],
     [40, [120, 230, 140, 255]]].each do |size, color|
      SampleKit.text(texts, 24, y, 760, size + 12, "#{size} points: The quick brown fox", size, color)
      y += size + 14
    end
    SampleKit.text(texts, 24, y + 6, 500, 80, "A text sprite holds several lines:\none, two,\nthree.", 18)
    SampleKit.text(texts, 24, y + 90, 600, 30, "日本語の文も書けます。", 22, [255, 170, 200, 255])
    measured = SampleKit.text(texts, 24, y + 130, 760, 30, "This line is measured by get_text_draw_size.", 18)
    width, height = measured.get_text_draw_size
    SampleKit.text(texts, 24, y + 160, 760, 30, "It is #{width.to_i} x #{height.to_i} pixels.", 18,
                   [170, 210, 255, 255])
    clicks = 0
    counter = SampleKit.text(texts, 560, y + 6, 220, 30, "Clicks: 0", 22)
    SampleKit.button(texts, 560, y + 44, 140, 36, "Count") do
      clicks += 1
      counter.set_text("Clicks: #{clicks}")
      SampleKit.log("text clicks #{clicks}")
    end
    SampleKit.log("text shown")
  end
  scene_change(:texts)
end
