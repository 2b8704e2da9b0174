-- The bunnymark scene in LÖVE 11.4: N textured, alpha-blended 32x32 sprites
-- moving every frame, with the generator, motion and image of sprite_bunnymark.cpp.
-- love bench/bunnymark/love N seconds; prints "fps <value>". A negative
-- seconds value asks for that many frames after three warm-up frames.
-- The run loop is LÖVE's default without its 1 ms sleep (unslept_run.lua).
require("unslept_run")
local screen_w, screen_h = 800, 600
local warm_up = 1.0
local bunnies, image, n, seconds
local state, started, frames = "warm", 0, 0

local seed = 12345
local function random()
  seed = (seed * 1103515245 + 12345) % 2147483648
  return seed / 2147483648
end

local function move(b)
  b.x = b.x + b.vx
  b.y = b.y + b.vy
  b.vy = b.vy - 0.5
  if b.x < 0 then b.x = 0; b.vx = -b.vx
  elseif b.x > screen_w then b.x = screen_w; b.vx = -b.vx end
  if b.y < 0 then
    b.y = 0; b.vy = -b.vy * 0.85
    if b.vy < 2 then b.vy = b.vy + 8 end
  elseif b.y > screen_h then b.y = screen_h; b.vy = 0 end
end

function love.load(arg)
  n = tonumber(arg[1]) or 1000
  seconds = tonumber(arg[2]) or 5
  local data = love.image.newImageData(32, 32)
  data:mapPixel(function(x, y)
    -- Rows of the C++ bitmap run from the bottom; LÖVE's from the top.
    local row = 31 - y
    local dx, dy = x + 0.5 - 16, row + 0.5 - 16
    local d2 = dx * dx + dy * dy
    local a = (d2 < 144 and 255) or (d2 < 225 and 128) or 0
    return 1, (160 + 3 * row) / 255, (200 + x) / 255, a / 255
  end)
  image = love.graphics.newImage(data)
  bunnies = {}
  for i = 1, n do
    local b = {}
    b.x = random() * screen_w
    b.y = random() * screen_h
    b.vx = random() * 10 - 5
    b.vy = random() * 10 - 5
    bunnies[i] = b
  end
  love.graphics.setBackgroundColor(0.25, 0.35, 0.35)
  started = love.timer.getTime()
end

function love.update()
  for i = 1, n do move(bunnies[i]) end
end

function love.draw()
  -- y grows upwards in the C++ programs.
  for i = 1, n do
    local b = bunnies[i]
    love.graphics.draw(image, b.x - 16, screen_h - b.y - 16)
  end
  local now = love.timer.getTime()
  if state == "warm" then
    frames = frames + 1
    local warm = (seconds < 0 and frames >= 3) or (seconds >= 0 and now - started >= warm_up)
    if warm then state, started, frames = "run", now, 0 end
  else
    frames = frames + 1
    if (seconds < 0 and frames >= -seconds) or (seconds >= 0 and now - started >= seconds) then
      io.write(string.format("fps %.2f\n", frames / (now - started)))
      io.flush()
      love.event.quit()
    end
  end
end
