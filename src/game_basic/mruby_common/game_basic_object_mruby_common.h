#pragma once
#include <cstdint>

#include "game_basic/game_basic_object_base_template.h"

namespace zlt::game_basic {

class Game_basic_object_mruby;
class Game_basic_mruby_common_state;

// The script API root, runtime object "mruby_common": defines the ZoltaCommon
// classes and ZoltaCommonTable in the script host's interpreter, builds the
// API's state (Game_basic_mruby_common_state), which the host keeps, and
// has each script class define its methods.
//
// init runs on the main thread while the script worker has no job (the
// player asks for it right after the host); init_start_menu queues its
// definitions as a script job, ahead of run_basic's jobs, since the worker
// may be compiling by then. Everything that touches the interpreter runs
// under its protection, so a raise (a frozen table, say) is reported, never
// fatal.
class Game_basic_object_mruby_common : public Game_basic_object_base {
public:
    static const char* get_default_name() { return "mruby_common"; }

    bool init() override;
    // The services only the start menu gets. Main thread; api_state 2 at once.
    bool init_start_menu();
    // Queues the basic script library's compile and run. Main thread.
    void run_basic();
    // 0 built, 1 after init, 2 after init_start_menu, 3 after run_basic.
    int32_t get_api_state() const { return api_state; }

    // The resource name of the basic script library.
    static constexpr const char* basic_library_path = "zolta_mruby/zolta_basic.rb";

private:
    bool define_classes(Game_basic_mruby_common_state& state);
    bool define_start_menu();

    Game_basic_object_mruby* host = nullptr;
    int32_t api_state = 0;
};

}  // namespace zlt::game_basic
