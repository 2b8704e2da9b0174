#pragma once
#include <map>
#include <memory>
#include <string>

struct RObject;

namespace zlt::game_basic {

class Game_basic_object_mruby;
class Game_basic_mruby_common_held;
class Game_basic_mruby_sprite_command_list;
template <class List>
class Game_basic_mruby_sprite_command_list_executor_template;

// Scenes: definition, change, loading and on_init blocks per scene, texture
// sizes. Holds the sprite command table the sprite methods build command
// lists with.
// Its init runs inside the API root's protection on the main thread; its
// methods, call-backs and checks run on the script thread.
class Game_basic_mruby_common_scene {
public:
    using Executor = Game_basic_mruby_sprite_command_list_executor_template<Game_basic_mruby_sprite_command_list>;

    Game_basic_mruby_common_scene();
    virtual ~Game_basic_mruby_common_scene();
    bool init(Game_basic_object_mruby* host);

    Game_basic_object_mruby* host = nullptr;
    std::unique_ptr<Executor> executor;
    // Rooted for the interpreter's life: scripts can overwrite the table.
    RObject* scene_table = nullptr;
    // What each waiting scene on_init check holds, by its init key: a check
    // replaced by a later on_init of the same scene lets go of it.
    std::map<std::string, std::shared_ptr<Game_basic_mruby_common_held>> waiting_checks;
};

}  // namespace zlt::game_basic
