# Long texts (a project's error, the readme) as pages of lines: CR LF or LF
# end a line, a line longer than the screen goes on in the next, and a text
# past the bound is cut with a note saying so.
class MenuPager
  LINES_PER_PAGE = 13
  # A line holds this many half-width characters; a wide one counts two.
  LINE_UNITS = 76
  MAX_CHARACTERS = 20000
  MAX_LINES = 400
  CUT_NOTE = "(the rest of the text is cut)"

  attr_reader :lines

  def initialize(text)
    text = text.to_s
    cut = text.size > MAX_CHARACTERS
    text = text[0, MAX_CHARACTERS] if cut
    @lines = []
    text.split("\n", -1).each do |line|
      line = line[0, line.size - 1] if line[-1] == "\r"
      wrap(line)
      if @lines.size >= MAX_LINES
        cut = true
        break
      end
    end
    @lines = @lines[0, MAX_LINES]
    @lines << CUT_NOTE if cut
    @lines = [""] if @lines.empty?
  end

  def page_count
    (@lines.size + LINES_PER_PAGE - 1) / LINES_PER_PAGE
  end

  # The lines of page `index` (0 is the first).
  def page(index)
    @lines[index * LINES_PER_PAGE, LINES_PER_PAGE] || []
  end

  private

  def wrap(line)
    piece = ""
    units = 0
    line.each_char do |character|
      # Control characters would draw as nothing or as boxes.
      character = " " if character.bytesize == 1 && character < " "
      width = character.bytesize == 1 ? 1 : 2
      if units + width > LINE_UNITS
        @lines << piece
        piece = ""
        units = 0
      end
      piece += character
      units += width
    end
    @lines << piece
  end
end
