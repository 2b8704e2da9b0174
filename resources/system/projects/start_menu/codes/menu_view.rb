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
  DARK_TEXT = [20, 24, 32, 255]
  # Local mode on: nothing else on the screen has this colour.
  LOCAL_ON = [236, 176, 56, 255]
  ELLIPSIS = "…"

  def initialize(scene)
    @scene = scene
    @sprites = []
    @logger = game.instance_variable_get(:@logger)
    @widths = {}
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

  # The drawn width of a one-line string at a point size: the sum of its
  # characters' advances (text is laid out so), each measured once.
  def width_of(string, size = 18)
    widths = (@widths[size] ||= {})
    total = 0
    string.each_char do |character|
      width = widths[character]
      width = widths[character] = measure(character, size) unless width
      total += width
    end
    total
  end

  # The string, or as much of it as fits `width` with "…" after it, cut
  # between characters.
  def fit(string, width, size = 18)
    return string if width_of(string, size) <= width
    room = width - width_of(ELLIPSIS, size)
    kept = ""
    used = 0
    string.each_char do |character|
      used += width_of(character, size)
      break if used > room
      kept << character
    end
    kept + ELLIPSIS
  end

  # A box with a label. With a block the box takes clicks: the block runs
  # once per click, after the touch has been routed.
  def button(name, x, y, width, height, label, color = BUTTON, text_color = WHITE, &action)
    sprite = box(x, y, width, height, color)
    text(x + 10, y + (height - 22).div(2) + 1, width - 20, 26, label, 18, text_color)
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

  # A hidden text sprite lays one character out; it outlives the screens.
  def measure(character, size)
    unless @ruler
      @ruler = @scene.add(:text, {:text => "", :no_name => true})
      return character.bytesize == 1 ? size.div(2) : size unless @ruler
      @ruler.set_visible(false)
      @ruler.set_src_size(256, 128)
    end
    @ruler.set_font_point_size(size)
    @ruler.set_text(character)
    @ruler.get_text_draw_size[0].to_i
  end

  def place(sprite, x, y, width, height)
    sprite.set_dest_size(width, height)
    sprite.set_center_offset(0, 0)
    sprite.set_center_position(x, y)
    @sprites << sprite
    sprite
  end
end
