# Long texts (a project's error, the readme) as pages of lines: CR LF or LF
# end a line, a line wider than the screen goes on in the next, broken at
# spaces (inside a word only when the word alone is wider than a line), and
# a text past the bound is cut with a note saying so.
class MenuPager
  LINES_PER_PAGE = 13
  MAX_CHARACTERS = 20000
  MAX_LINES = 400
  CUT_NOTE = "(the rest of the text is cut)"

  attr_reader :lines

  # `measure.call(string)` is the drawn width of the string; a line holds
  # `line_width` of it. Widths add up: a string is as wide as its parts.
  def initialize(text, line_width, measure)
    @line_width = line_width
    @measure = measure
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
    (@lines.size + LINES_PER_PAGE - 1).div(LINES_PER_PAGE)
  end

  # The lines of page `index` (0 is the first).
  def page(index)
    @lines[index * LINES_PER_PAGE, LINES_PER_PAGE] || []
  end

  private

  # Words and the spaces before them; control characters would draw as
  # nothing or as boxes, so they count as spaces.
  def words(line)
    words = []
    spaces = ""
    word = ""
    line.each_char do |character|
      character = " " if character.bytesize == 1 && character < " "
      if character == " "
        unless word.empty?
          words << [spaces, word]
          spaces = ""
          word = ""
        end
        spaces << character
      else
        word << character
      end
    end
    words << [spaces, word] unless word.empty? && spaces.empty?
    words
  end

  # Words go on the line while they fit; the spaces where a line breaks
  # are dropped, and so are spaces past the end.
  def wrap(line)
    piece = ""
    used = 0
    words(line).each do |spaces, word|
      gap = @measure.call(spaces)
      width = @measure.call(word)
      if used + gap + width <= @line_width
        piece << spaces << word
        used += gap + width
        next
      end
      next if word.empty?
      @lines << piece unless piece.empty?
      if width <= @line_width
        piece = word
        used = width
      else
        piece, used = break_word(word)
      end
    end
    @lines << piece
  end

  # A word wider than a line: full lines of its characters, the rest kept
  # as the line that goes on.
  def break_word(word)
    piece = ""
    used = 0
    word.each_char do |character|
      width = @measure.call(character)
      if used + width > @line_width && !piece.empty?
        @lines << piece
        piece = ""
        used = 0
      end
      piece << character
      used += width
    end
    [piece, used]
  end
end
