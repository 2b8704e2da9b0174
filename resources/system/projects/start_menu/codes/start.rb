# The start menu: the error a project came back with, the service's new
# projects (a click plays one), the local-mode switch (kept in the menu's
# save data), and the project named with -p, played once.
ROW_LEFT = 20
ROW_WIDTH = 760
ROW_HEIGHT = 28
WHITE = [255, 255, 255, 255]

ZoltaCommonTable[:sprite_template_table][:menu_row] = {
  :src_size => [ROW_WIDTH, ROW_HEIGHT],
  :dest_size => [ROW_WIDTH, ROW_HEIGHT]
}

def menu_log(text)
  logger = game.instance_variable_get(:@logger)
  logger.log(:info, "start_menu " + text) if logger
end

# One line of text; its rectangle goes to the user log, where a click can find it.
def menu_row(scene, name, text, top, color = WHITE)
  scene.add(:text, {:name => name, :template => :menu_row, :text => text,
                    :position => [ROW_LEFT, top], :color => color})
  menu_log("row #{name} #{ROW_LEFT} #{top} #{ROW_WIDTH} #{ROW_HEIGHT}")
end

def start_project_of(name)
  name =~ /\A[0-9]+\z/ ? name.to_i : name
end

def show_projects(scene, text)
  list = game.set_project_list_json(text)
  unless list.is_a?(Array)
    menu_row(scene, :list_error, "The project list cannot be read.", 130, [255, 96, 96, 255])
    return
  end
  list.each_with_index do |entry, index|
    next unless entry.is_a?(Hash) && entry["id"].is_a?(Integer)
    id = entry["id"]
    name = "project_#{id}".to_sym
    menu_row(scene, name, (entry["title"] || "project #{id}").to_s, 130 + index * (ROW_HEIGHT + 4))
    scene.event(name, :on_click) { game.change_project(id) }
  end
end

game.loading do |loader|
  loader.load_data(:local_mode, "local_mode")
end

game.on_init do
  config = game.instance_variable_get(:@config)
  saved = (game.instance_variable_get(:@loaded_data) || {})[:local_mode]
  config.set_local_mode(saved) if saved == true || saved == false
  use_default, start_name = game.get_start_project_name
  if !use_default && start_name != ""
    game.change_project(start_project_of(start_name))
  else
    scene(:menu) do |menu|
      menu_row(menu, :title, "Zolta: projects of the service", 10)
      arg = game.get_argument
      if arg.is_a?(Hash) && arg["error"]
        menu_row(menu, :error, "Error: #{arg["error"]}", 50, [255, 96, 96, 255])
        menu_log("error #{arg["error"]}")
      end
      local = config.get_local_mode
      menu_row(menu, :local_mode, "Local mode: #{local ? "on" : "off"}", 90, [160, 200, 255, 255])
      menu.event(:local_mode, :on_click) do
        config.set_local_mode(!local)
        game.instance_variable_get(:@loader).save_data("local_mode", !local)
        game.change_project("start_menu")
      end
      menu_log("shown")
      game.request_project_list_json(:new) do |response|
        if response.success && response.status == 200
          show_projects(menu, response.body)
        else
          menu_row(menu, :list_error, "The service cannot be reached.", 130, [255, 96, 96, 255])
        end
      end
    end
    scene_change(:menu)
  end
end
