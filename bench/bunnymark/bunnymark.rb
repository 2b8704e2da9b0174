# The bunnymark scene as a project script: $bunny_n sprites of the 32 x 32
# bunny image, with the generator and motion of sprite_bunnymark.cpp (y
# upwards there; script space runs downwards), moved every frame by one
# on_step handler calling set_position on each.
SCREEN_W = 800
SCREEN_H = 600

$seed = 12345
def bunny_random
  $seed = ($seed * 1103515245 + 12345) % 2147483648
  $seed / 2147483648.0
end

class Bunny
  attr_reader :sprite

  def initialize(sprite)
    @sprite = sprite
    @x = bunny_random * SCREEN_W
    @y = bunny_random * SCREEN_H
    @vx = bunny_random * 10 - 5
    @vy = bunny_random * 10 - 5
  end

  def move
    @x += @vx
    @y += @vy
    @vy -= 0.5
    if @x < 0
      @x = 0
      @vx = -@vx
    elsif @x > SCREEN_W
      @x = SCREEN_W
      @vx = -@vx
    end
    if @y < 0
      @y = 0
      @vy = -@vy * 0.85
      @vy += 8 if @vy < 2
    elsif @y > SCREEN_H
      @y = SCREEN_H
      @vy = 0
    end
    @sprite.set_position(@x - 16, SCREEN_H - @y - 16)
  end
end

$bunnies = []
$bunny_n.times { $bunnies << Bunny.new(scene_add(:image, texture: :bunny, no_name: true)) }
$driver = scene_add(:collision, name: :driver)
$driver.event(:on_step, proc { $bunnies.each(&:move) })
