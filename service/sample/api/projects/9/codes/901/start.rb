# Touches: the box takes the touch down; the pad below everything takes
# the moves and the release, wherever the pointer goes (each touch goes to
# the sprite under it). A touch's x and y count from the screen's left-top
# corner, y down, as positions do.
game.loading do |loader|
  loader.add_library({:id => 90})
end

game.on_init do
  scene(:drag) do |drag|
    width, height = game.get_screen_size
    pad = SampleKit.box(drag, 0, 0, width, height, SampleKit::BACKGROUND)
    pad.collision(:rect, {:width => [width, height], :position => [0, 0]})
    SampleKit.text(drag, 120, 10, 600, 34, "Touch and drag", 24)
    SampleKit.menu_button(drag)
    SampleKit.text(drag, 24, 410, 760, 30, "Drag the green box with the mouse.", 18, [170, 210, 255, 255])
    box = SampleKit.box(drag, 360, 190, 80, 60, [120, 230, 140, 255])
    box.collision(:rect, {:width => [80, 60], :position => [0, 0]})
    grip = nil
    box.event(:on_touch_down) do |event|
      left, top = box.get_position
      grip = [event.x - left, event.y - top]
      box.set_color(240, 200, 60, 255)
      SampleKit.log("drag start #{left.to_i} #{top.to_i}")
    end
    pad.event(:on_touch_move) do |event|
      next unless grip
      box.set_position(event.x - grip[0], event.y - grip[1])
    end
    pad.event(:on_touch_up) do |_event|
      next unless grip
      grip = nil
      box.set_color(120, 230, 140, 255)
      left, top = box.get_position
      SampleKit.log("drag end #{left.to_i} #{top.to_i}")
    end
    SampleKit.log("drag shown")
  end
  scene_change(:drag)
end
