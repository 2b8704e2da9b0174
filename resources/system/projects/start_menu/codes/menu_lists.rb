# The start menu's screens: the project lists of the service (New, Popular,
# Mine) in pages of eight with their thumbnails, the recent projects in local
# mode, the readme and a project's error in pages. One action runs at a time:
# a click or an answer that arrives while another action waits for its
# thumbnails runs after it.
class StartMenu
  PAGE_SIZE = 8
  COLUMNS = 4
  LARGEST_ID = 2147483647
  RECENT_LIMIT = 50
  TABS = [[:new, "New"], [:hot, "Popular"], [:my, "Mine"]]
  # The long texts' lines: the width of the screen but for its margins.
  PAGE_WIDTH = 768
  TEXT_SIZE = 17
  HEADING_SIZE = 22

  def initialize(scene)
    @scene = scene
    @view = MenuView.new(scene)
    # The game object keeps its services in instance variables.
    @login = game.instance_variable_get(:@login)
    @config = game.instance_variable_get(:@config)
    @loader = game.instance_variable_get(:@loader)
    @saved = game.instance_variable_get(:@loaded_data) || {}
    @recent = kept_recent(@saved[:recent])
    @place = @saved[:place].is_a?(Hash) ? @saved[:place] : {}
    @tab = :new
    @entries = []
    @page = 0
    @status = ""
    @status_failed = false
    @message = nil
    @message_failed = false
    @serial = 0
    @actions = []
    @busy = false
    # Set when the player's settings name no service.
    @no_service = false
  end

  # The error a project came back with first; else the project of -p, once;
  # else the lists.
  def start
    saved = @saved[:local_mode]
    @config.set_local_mode(saved) if saved == true || saved == false
    argument = game.get_argument
    if argument.is_a?(Hash) && argument.key?("error")
      # The player's settings name no service: no list can come.
      @no_service = argument["settings"] == true
      heading = @no_service ? "The player's settings" : error_heading(argument["project"], argument["title"])
      @view.log("error shown #{heading}")
      act { show_pages(:error, heading, argument["error"].to_s, "OK") { show_place } }
      return
    end
    use_default, name = game.get_start_project_name
    return if !use_default && name != "" && start_named(name)
    act { show_lists }
  end

  # Runs the action now, or after the one that runs.
  def act(&action)
    @actions << action
    return if @busy
    @busy = true
    begin
      @actions.shift.call until @actions.empty?
    ensure
      @busy = false
    end
  end

  # ---- lists ----

  # The lists of the tab chosen, at `page` once they are in (the last page
  # when they have fewer).
  def show_lists(page = 0)
    if local_mode?
      @tab = :recent
      # Only what the cache can play: a project whose description is there.
      @entries = @recent.select { |entry| game.project_cached?(entry["id"]) }
      left_out = @recent.size - @entries.size
      @view.log("list recent #{@entries.size} entries #{left_out} not cached")
      @status = @entries.empty? ? "No recent projects in the cache." : ""
      @status += " (#{left_out} not in the cache)" if left_out > 0
      @status_failed = false
      @page = [[page, page_count - 1].min, 0].max
      render_lists
    else
      @tab = :new if @tab == :recent || (@tab == :my && !@login.login?)
      request_list(@tab, page)
    end
  end

  def request_list(tab, page = 0)
    @tab = tab
    @wanted_page = page
    @entries = []
    @page = 0
    @status = "Loading the list..."
    @status_failed = false
    serial = (@serial += 1)
    @view.log("list #{tab} requested")
    render_lists
    game.request_project_list_json(tab) do |response|
      # An answer to a list no longer wanted is dropped.
      act { take_list(tab, response) } if serial == @serial
    end
  end

  def take_list(tab, response)
    @entries = []
    @page = 0
    @status_failed = true
    if !response.success
      @status = @no_service ? "No service: conf/conf.json names none." : "The service cannot be reached."
      @view.log("list #{tab} failed")
    elsif response.status != 200
      @status = "The service answered #{response.status}."
      @view.log("list #{tab} failed status #{response.status}")
    else
      list = game.set_project_list_json(response.body)
      list = list["projects"] if list.is_a?(Hash)
      if list.is_a?(Array)
        @entries = list.select { |entry| usable?(entry) }
        skipped = list.size - @entries.size
        @view.log("list #{tab} #{@entries.size} entries #{skipped} skipped")
        @status_failed = false
        @status = @entries.empty? ? "No projects." : "#{@entries.size} project#{@entries.size == 1 ? "" : "s"}"
        @status += " (#{skipped} left out)" if skipped > 0
        @page = [[@wanted_page, page_count - 1].min, 0].max
      else
        @status = "The project list cannot be read."
        @view.log("list #{tab} unreadable")
      end
    end
    render_lists
  end

  def usable?(entry)
    entry.is_a?(Hash) && valid_id?(entry["id"])
  end

  def valid_id?(id)
    id.is_a?(Integer) && id >= 1 && id <= LARGEST_ID
  end

  def page_count
    [(@entries.size + PAGE_SIZE - 1).div(PAGE_SIZE), 1].max
  end

  def turn(step)
    page = @page + step
    return if page < 0 || page >= page_count
    @page = page
    render_lists
  end

  def render_lists
    shown = @entries[@page * PAGE_SIZE, PAGE_SIZE] || []
    # The thumbnails of the page shown only; the old screen stays meanwhile.
    names = shown.empty? ? [] : game.load_project_thumb_cache(shown, (0...shown.size).to_a)
    v = @view
    v.clear
    v.box(0, 0, 800, 450, MenuView::BACKGROUND)
    top_bar
    tabs
    shown.each_with_index { |entry, index| cell(index, entry, names[index]) }
    pages = page_count
    # Nothing to turn: no pager, the status line in its place.
    status_x = 16
    unless shown.empty?
      pager(@page, pages) { |step| act { turn(step) } }
      status_x = 348
    end
    v.text(status_x, 412, 788 - status_x, 26, @status, 16, @status_failed ? MenuView::ERROR_TEXT : MenuView::DIM_TEXT)
    v.shown("lists #{@tab} page #{@page + 1}/#{pages}")
  end

  # Prev, "page k/n" and Next; the block turns by -1 or 1.
  def pager(page, count, &turn)
    v = @view
    v.button(:prev, 16, 408, 90, 32, "Prev", page > 0 ? MenuView::BUTTON : MenuView::DIM) do
      turn.call(-1) if page > 0
    end
    v.text(118, 412, 120, 26, "page #{page + 1}/#{count}")
    v.button(:next, 240, 408, 90, 32, "Next", page + 1 < count ? MenuView::BUTTON : MenuView::DIM) do
      turn.call(1) if page + 1 < count
    end
  end

  def top_bar
    v = @view
    v.box(0, 0, 800, 44, MenuView::BAR)
    v.text(16, 9, 120, 28, "Zolta", 24)
    note = @message || (@login.login? ? "Logged in as #{@login.login_name}" : nil)
    v.text(100, 13, 260, 26, v.fit(note, 260, 16), 16, @message_failed ? MenuView::ERROR_TEXT : MenuView::NOTE_TEXT) if note
    v.button(:readme, 366, 6, 100, 32, "Readme") { act { show_readme } }
    if local_mode?
      v.button(:local_mode, 472, 6, 190, 32, "Local mode: ON", MenuView::LOCAL_ON, MenuView::DARK_TEXT) do
        act { toggle_local_mode }
      end
    else
      v.button(:local_mode, 472, 6, 190, 32, "Local mode: off") { act { toggle_local_mode } }
    end
    if @login.login?
      v.button(:logout, 668, 6, 120, 32, "Log out") { act { log_out } }
    elsif !local_mode?
      # Logging in needs the service, which local mode leaves alone.
      v.button(:login, 668, 6, 120, 32, "Log in") { ask_login }
    end
  end

  def tabs
    v = @view
    if local_mode?
      v.text(16, 54, 500, 26, "Recently played, from the cache (local mode)", 18, MenuView::NOTE_TEXT)
      return
    end
    x = 16
    TABS.each do |kind, label|
      next if kind == :my && !@login.login?
      color = kind == @tab ? MenuView::SELECTED : MenuView::BUTTON
      v.button("tab_#{kind}", x, 50, 130, 30, label, color) { act { request_list(kind) } }
      x += 138
    end
  end

  # A project: its thumbnail (the placeholder when it has none) and its title
  # (its id when the title is no String). A click opens it.
  def cell(index, entry, thumbnail)
    v = @view
    x = 16 + (index % COLUMNS) * 194
    y = 90 + index.div(COLUMNS) * 156
    frame = v.box(x, y, 182, 148, MenuView::BAR)
    picture = thumbnail && @scene.get_texture_width(thumbnail).to_i > 0 ? thumbnail : :placeholder
    # No thumbnail, or one that did not download or is no picture.
    @view.log("placeholder #{entry["id"]}") if picture == :placeholder
    v.box(x + 11, y + 8, 160, 90, MenuView::WHITE, picture)
    title = entry["title"].is_a?(String) ? entry["title"] : entry["id"].to_s
    v.text(x + 8, y + 108, 166, 26, v.fit(title, 166, 16), 16)
    id = entry["id"]
    v.clickable("project_#{id}", frame, x, y, 182, 148) { act { open(entry) } }
  end

  # ---- opening a project ----

  # The project goes first in the recent ones (kept in save data), then plays.
  def open(entry)
    id = entry["id"]
    kept = {"id" => id}
    kept["title"] = entry["title"] if entry["title"].is_a?(String)
    kept["thumb"] = entry["thumb"] if entry["thumb"].is_a?(String)
    @recent = ([kept] + @recent.reject { |old| old["id"] == id })[0, RECENT_LIMIT]
    @loader.save_data("recent", @recent)
    # Where the user was, for the way back from the project's error.
    @loader.save_data("place", {"tab" => @tab.to_s, "page" => @page})
    @loader.load
    @view.log("open #{id}")
    game.change_project(id)
  end

  def kept_recent(value)
    return [] unless value.is_a?(Array)
    value.select { |entry| usable?(entry) }[0, RECENT_LIMIT]
  end

  # The project of -p: a number from 1 to 2147483647 is a project of the
  # service, another name a system project.
  def start_named(name)
    # Started from outside the lists: its error leads back to the first page.
    @loader.save_data("place", {})
    @loader.load
    digits = name.bytes.all? { |byte| byte >= 48 && byte <= 57 }
    unless digits
      @view.log("start #{name}")
      game.change_project(name)
      return true
    end
    id = name.size <= 10 ? name.to_i : 0
    if valid_id?(id)
      @view.log("start #{id}")
      game.change_project(id)
      return true
    end
    @message = "No project #{name[0, 12]}"
    @message_failed = true
    @view.log("start refused #{name}")
    false
  end

  # ---- local mode ----

  def local_mode?
    @config.get_local_mode == true
  end

  def toggle_local_mode
    on = !local_mode?
    @config.set_local_mode(on)
    @loader.save_data("local_mode", on)
    @loader.load
    @view.log("local mode #{on ? "on" : "off"}")
    show_lists
  end

  # ---- long texts ----

  # Back goes to the lists as they were.
  def show_readme
    show_pages(:readme, "Readme", game.get_readme_text(nil), "Back") { render_lists }
  end

  # The error screen's heading: the project by its id (or a system
  # project's name) and its title where known.
  def error_heading(project, title)
    title = recent_title(project) unless title.is_a?(String)
    name = if valid_id?(project)
             "Error in project #{project}"
           elsif project.is_a?(String) && project != ""
             "Error in system project #{project}"
           else
             "A project stopped with an error"
           end
    return name unless title.is_a?(String) && title != ""
    room = PAGE_WIDTH - @view.width_of(name + " “”", HEADING_SIZE)
    "#{name} “#{@view.fit(title, room, HEADING_SIZE)}”"
  end

  def recent_title(project)
    entry = @recent.find { |old| old["id"] == project }
    entry ? entry["title"] : nil
  end

  # A text in pages; the closing button runs `closed`.
  def show_pages(name, title, text, close, pager = nil, page = 0, &closed)
    v = @view
    pager ||= MenuPager.new(text, PAGE_WIDTH, lambda { |string| v.width_of(string, TEXT_SIZE) })
    v.clear
    v.box(0, 0, 800, 450, MenuView::BACKGROUND)
    v.box(0, 0, 800, 44, MenuView::BAR)
    v.text(16, 9, PAGE_WIDTH, 28, v.fit(title, PAGE_WIDTH, HEADING_SIZE), HEADING_SIZE,
           name == :error ? MenuView::ERROR_TEXT : MenuView::WHITE)
    pager.page(page).each_with_index { |line, index| v.text(16, 54 + index * 26, PAGE_WIDTH, 26, line, TEXT_SIZE) }
    count = pager.page_count
    if count > 1
      pager(page, count) { |step| act { show_pages(name, title, text, close, pager, page + step, &closed) } }
    end
    v.button(:close, 668, 408, 120, 32, close) { act(&closed) }
    v.shown("#{name} page #{page + 1}/#{count}")
  end

  # The list and page the user opened a project from (New page 1 when the
  # project did not come from the lists).
  def show_place
    tab = TABS.map { |kind, _| kind }.find { |kind| kind.to_s == @place["tab"] }
    tab = :recent if @place["tab"] == "recent"
    page = @place["page"]
    @tab = tab || :new
    show_lists(page.is_a?(Integer) && page >= 0 ? page : 0)
  end
end
