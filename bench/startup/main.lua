-- The trivial game the player's start-up is measured against: a white box
-- where the start menu draws its title row. The run loop is LÖVE's default
-- without its 1 ms sleep (bench/bunnymark/love/unslept_run.lua, copied beside).
require("unslept_run")
function love.draw()
  love.graphics.setColor(1, 1, 1, 1)
  love.graphics.rectangle("fill", 20, 10, 300, 28)
end
