#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game_basic/mruby/game_basic_mruby_script_api.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "system/unique_id_generator.h"

struct mrb_state;
struct RClass;
struct RObject;

namespace zlt::game_basic {

class Game_basic_mruby_common_held;
class Game_basic_mruby_common_sprite_context;
class Game_basic_mruby_sprite_command_list;
class Game_basic_root_scene;
template <class List>
class Game_basic_mruby_sprite_command_list_executor_template;

// The script API's state in one interpreter: the script classes and
// ZoltaCommonTable, the game's values and events, the scenes, the sprites'
// context, the loader's protocol, the request ids, the per-frame call-backs
// and the sprite command executor. The API root's init builds it and hands
// it to the host, which keeps it until the interpreter closes; every script
// method reaches it through of().
//
// Threads: the main thread fills it in the API root's init, before the
// script worker has a job; from then on only the script thread touches it.
// Its script values are rooted by the engine (scripts can overwrite the
// table); nothing here releases them, the interpreter frees its roots.
class Game_basic_mruby_common_state : public Game_basic_mruby_script_api {
public:
    using Function = Game_basic_object_mruby::Function;
    using Executor = Game_basic_mruby_sprite_command_list_executor_template<Game_basic_mruby_sprite_command_list>;
    using Held = std::shared_ptr<Game_basic_mruby_common_held>;

    explicit Game_basic_mruby_common_state(Game_basic_object_mruby& host);
    ~Game_basic_mruby_common_state() override;

    // The state of a script method's interpreter, or of a host; null while
    // the host stops (the methods then do nothing) and before the API's init.
    static Game_basic_mruby_common_state* of(mrb_state* mrb);
    static Game_basic_mruby_common_state* of(Game_basic_object_mruby* host);
    // The same whether or not the host stops, for the few methods that
    // still answer then and for engine code that runs inside a frame.
    static Game_basic_mruby_common_state* attached(mrb_state* mrb);
    static Game_basic_mruby_common_state* attached(Game_basic_object_mruby* host);

    mrb_state* get_mrb() const;
    Game_basic_root_scene* get_root_scene() const;

    void run_frame_callbacks() override;
    RClass* get_fiber_class() const override { return fiber_class; }
    void store_fiber_mode(int mode) override;

    Game_basic_object_mruby& host;

    // ---- the script classes ----
    RClass* object_class = nullptr;
    RClass* common_class = nullptr;
    RClass* common_object_class = nullptr;
    RClass* loader_class = nullptr;
    RClass* scene_class = nullptr;
    RClass* sprite_class = nullptr;
    RClass* sprite_template_class = nullptr;
    RClass* commands_class = nullptr;
    RClass* variable_class = nullptr;
    RClass* game_class = nullptr;
    RClass* config_class = nullptr;
    RClass* http_class = nullptr;
    RClass* login_class = nullptr;
    RClass* logger_class = nullptr;
    RClass* fiber_class = nullptr;
    RClass* test_functions_class = nullptr;
    // ZoltaCommonTable and the Hash under its :variable_table.
    RObject* common_table = nullptr;
    RObject* variable_table = nullptr;

    // ---- the game ----
    RObject* game_value = nullptr;
    RObject* game_events = nullptr;
    RObject* game_loading_events = nullptr;
    // Game on_init blocks registered and not yet ended.
    int on_init_count = 0;
    // Tells apart waiting on_init checks of one project (they share a key).
    unsigned on_init_serial = 0;
    // Codes being run by require_code: one that comes round again includes itself.
    std::set<std::string> requiring;

    // ---- scenes ----
    RObject* scene_table = nullptr;
    // What each waiting scene on_init check holds, by its init key: a check
    // replaced by a later on_init of the same scene lets go of it.
    std::map<std::string, Held> waiting_checks;
    // The sprite command table the command lists run on.
    std::unique_ptr<Executor> command_list_executor;

    // ---- sprites ----
    RObject* sprite_table = nullptr;
    RObject* sprite_template_table = nullptr;
    std::unique_ptr<Game_basic_mruby_common_sprite_context> sprite_context;

    // ---- the loader ----
    RObject* loader_value = nullptr;
    // 1 while the loader has work named for the next load.
    int loader_work_pending = 0;
    // 1 while a game loading phase is open.
    int loading_phase_open = 0;
    // 1 only while a game loading block runs.
    int add_library_allowed = 0;
    // Loads waiting for their work right now. A load called from the frames
    // such a wait runs (a handler's load_wait) leaves compiling, the loading
    // flag and the library codes to the waiting one.
    int loads_waiting = 0;
    // Library ids added since the last finished wait.
    std::vector<int> loader_libraries;
    // Texture names added since the last finished wait.
    std::vector<std::string> loader_textures;

    // ---- requests ----
    // Ids of the pending HTTP and text-input requests.
    system::Unique_id_generator id_generator;

    // ---- frames ----
    // Run at the start of every script frame, in key order.
    std::map<std::string, Function> frame_callbacks;

private:
    // The interned :fiber_mode (0 before the first use).
    uint32_t fiber_mode_symbol = 0;
};

}  // namespace zlt::game_basic
