# The message window: speak shows a text and waits until the window is
# clicked, while the game goes on; set_window_image gives it its frame.
game.loading do |loader|
  loader.add(:hero, "hero")
  loader.add(:window, "window")
  loader.add_library({:id => 90})
end

game.on_init do
  set_window_image(:window)
  scene(:talk) do |talk|
    SampleKit.screen(talk, "The message window")
    hero = talk.add(:image, {:name => :hero, :texture => :hero, :position => [368, 120]})
    hero.set_commands(:motion, :idle, [{:name => :rotation_dir, :r => 0.02}])
    hero.run_commands(:motion, :idle)
    note = SampleKit.text(talk, 250, 220, 400, 30, "Click the hero to talk.", 22)
    talks = 0
    talk.event(:hero, :on_click) do
      talks += 1
      SampleKit.log("message said #{talks}")
      speak("Hello! This is the message window.")
      speak("It waits for a click; the hero turns on meanwhile.")
      note.set_text("Talked #{talks} time#{talks == 1 ? "" : "s"}.")
      SampleKit.log("message closed #{talks}")
    end
    SampleKit.log("message shown")
  end
  scene_change(:talk)
end
