/*
 * Turns an engine failure into a log line and a script exception, and stops the process when a
 * script method runs on the wrong thread. Both raises write the log first, because control leaves
 * through the interpreter's raise and does not come back to the caller.
 */
#include "game_basic/mruby/game_basic_mruby_bridge.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game_basic/mruby/game_basic_object_mruby.h"
#include "system/logger.h"

namespace zlt::game_basic {

void Game_basic_mruby_bridge::raise(mrb_state* mrb, const Game_basic_mruby_error& error) {
    system::Logger::log(system::Log_type::Error, error.message());
    const std::string text = error.what();
    // The length goes along with the pointer, so a zero byte inside the message does not cut the
    // script's text short.
    mrb_exc_raise(mrb, mrb_exc_new(mrb, E_RUNTIME_ERROR, text.data(), static_cast<mrb_int>(text.size())));
    // The interpreter's raise throws; its declaration does not say so here.
    std::abort();
}

void Game_basic_mruby_bridge::raise(mrb_state* mrb, const Game_basic_mruby_memory_error& error) {
    system::Logger::log(system::Log_type::Error, error.message());
    const std::string text = error.what();
    RClass* no_memory = mrb_exc_get_id(mrb, mrb_intern_lit(mrb, "NoMemoryError"));
    mrb_exc_raise(mrb, mrb_exc_new(mrb, no_memory, text.data(), static_cast<mrb_int>(text.size())));
    std::abort();
}

void Game_basic_mruby_bridge::check_script_thread(mrb_state* mrb) {
    Game_basic_object_mruby* host = Game_basic_object_mruby::from(mrb);
    // An interpreter without a host fails the check just as a wrong thread does.
    if (host != nullptr && host->is_script_thread()) return;
    mrb_int length = 0;
    const char* name = mrb->c->ci != nullptr ? mrb_sym_name_len(mrb, mrb->c->ci->mid, &length) : nullptr;
    const std::string text = "script method " + std::string(name != nullptr ? name : "?", static_cast<size_t>(length)) +
                             " ran on a thread that is not its host's script worker.";
    system::Logger::log(system::Log_type::Fatal, text);
    std::fprintf(stderr, "%s\n", text.c_str());
    std::abort();
}

}  // namespace zlt::game_basic
