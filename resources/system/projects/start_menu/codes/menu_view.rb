# Drawing for the start menu: the boxes, texts and buttons of one screen.
# Every button is written to the user log with its rectangle, and every
# finished screen with its name, so that whoever drives the menu from outside
# knows what is shown and where to click.
class MenuView
  WHITE = [255, 255, 255, 255]
  BACKGROUND = [26, 30, 38, 255]
  BAR = [40, 46, 58, 255]
  BUTTON = [58, 78, 116, 255]
  SELECTED = [92, 132, 204, 255]
  DIM = [48, 54, 64, 255]
  DIM_TEXT = [130, 136, 146, 255]
  ERROR_TEXT = [255, 120, 110, 255]
  NOTE_TEXT = [170, 210, 255, 255]

  def initialize(scene)
    @scene = scene
    @sprites = []
    @logger = game.instance_variable_get(:@logger)
  end

  def log(text)
    @logger.log(:info, "start_menu " + text) if @logger
  end

  # Removes every sprite of the screen shown so far.
  def clear
    @sprites.each { |sprite| sprite.delete }
    @sprites = []
  end

  # Logged once everything of the screen is made.
  def shown(name)
    log("screen " + name)
  end

  # A box of one colour, left-top corner at (x, y).
  def box(x, y, width, height, color, texture = :white)
    sprite = @scene.add(:image, {:texture => texture, :no_name => true, :color => color})
    sprite ? place(sprite, x, y, width, height) : nil
  end

  # One line of text in a width x height box (longer text is cut by the box).
  def text(x, y, width, height, string, size = 18, color = WHITE)
    sprite = @scene.add(:text, {:text => string, :no_name => true, :color => color})
    return nil unless sprite
    sprite.set_font_point_size(size)
    sprite.set_src_size(width, height)
    sprite.copy_rect(0, 0)
    place(sprite, x, y, width, height)
  end

  # A box with a label. With a block the box takes clicks: the block runs
  # once per click, after the touch has been routed.
  def button(name, x, y, width, height, label, color = BUTTON, text_color = WHITE, &action)
    sprite = box(x, y, width, height, color)
    text(x + 10, y + (height - 22) / 2 + 1, width - 20, 26, label, 18, text_color)
    clickable(name, sprite, x, y, width, height, &action) if action
    sprite
  end

  # The sprite's whole box takes the clicks (its touch area, logged).
  def clickable(name, sprite, x, y, width, height, &action)
    return unless sprite
    sprite.collision(:rect, {:width => [width, height], :position => [0, 0]})
    sprite.event(:on_click) do |_event|
      ZoltaCommonFiber.yield_before_blocking
      action.call
    end
    log("button #{name} #{x} #{y} #{width} #{height}")
  end

  private

  def place(sprite, x, y, width, height)
    sprite.set_dest_size(width, height)
    sprite.set_center_offset(0, 0)
    sprite.set_center_position(x, y)
    @sprites << sprite
    sprite
  end
end
