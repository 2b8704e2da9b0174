-- The trivial game the player's start-up is measured against: a white box
-- where the start menu draws its title row.
function love.draw()
  love.graphics.setColor(1, 1, 1, 1)
  love.graphics.rectangle("fill", 20, 10, 300, 28)
end
