# The start menu: the lists of the service's projects (new, popular and, once
# logged in, the user's own) in pages with their thumbnails, login, the local
# mode that plays from the cache, the readme, and the error a project came
# back with. A project named with -p starts once, before all of it.

require_code("menu_view")
require_code("menu_pager")
require_code("menu_lists")
require_code("menu_login")

game.loading do |loader|
  loader.add(:white, "white.png")
  loader.add(:placeholder, "placeholder.png")
  loader.load_data(:recent, "recent")
  loader.load_data(:local_mode, "local_mode")
  loader.load_data(:place, "place")
end

game.on_init do
  scene(:menu) do |menu|
    $start_menu = StartMenu.new(menu)
    $start_menu.start
  end
  scene_change(:menu)
end
