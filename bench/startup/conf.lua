function love.conf(t)
  t.window.title = "startup"
  t.window.width = 800
  t.window.height = 450
  t.window.x = 0
  t.window.y = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
end
