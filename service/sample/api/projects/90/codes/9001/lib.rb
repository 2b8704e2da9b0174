# The sample kit: a library project (category 3) that every sample adds in
# its loading block. It gives them their log lines, boxes and lines of text
# and the Menu button that goes back to the start menu.

module SampleKit
  WHITE = [255, 255, 255, 255]
  BUTTON = [58, 78, 116, 255]
  BACKGROUND = [26, 30, 38, 255]

  # The game keeps its services (logger, loader, loaded data) in instance
  # variables.
  def self.service(name)
    game.instance_variable_get(name)
  end

  # "sample <text>" in the user log.
  def self.log(text)
    logger = service(:@logger)
    logger.log(:info, "sample " + text) if logger
  end

  # A box of one colour, left-top corner at (x, y): a sprite without a
  # texture.
  def self.box(scene, x, y, width, height, color)
    sprite = scene.add(:image, {:no_name => true, :color => color})
    place(sprite, x, y, width, height)
  end

  # One or more lines of text in a width x height box.
  def self.text(scene, x, y, width, height, string, size = 20, color = WHITE)
    sprite = scene.add(:text, {:text => string, :no_name => true, :color => color})
    sprite.set_font_point_size(size)
    sprite.set_src_size(width, height)
    sprite.copy_rect(0, 0)
    place(sprite, x, y, width, height)
  end

  # A box with a label that runs the block once per click.
  def self.button(scene, x, y, width, height, label, &action)
    sprite = box(scene, x, y, width, height, BUTTON)
    text(scene, x + 12, y + (height - 22).div(2) + 2, width - 24, 26, label, 18)
    sprite.collision(:rect, {:width => [width, height], :position => [0, 0]})
    sprite.event(:on_click) { |_event| action.call }
    sprite
  end

  # The way back: a project returns to the start menu only when it asks to.
  def self.menu_button(scene)
    button(scene, 8, 8, 96, 32, "Menu") do
      log("menu")
      game.change_project("start_menu")
    end
  end

  # The dark background, a heading and the Menu button: every sample's start.
  def self.screen(scene, heading)
    width, height = game.get_screen_size
    box(scene, 0, 0, width, height, BACKGROUND)
    text(scene, 120, 10, width - 130, 34, heading, 24)
    menu_button(scene)
  end

  def self.place(sprite, x, y, width, height)
    sprite.set_dest_size(width, height)
    sprite.set_center_offset(0, 0)
    sprite.set_center_position(x, y)
    sprite
  end
end
