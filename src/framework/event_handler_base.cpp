/*
 * Gives every operation of the handler interface an empty body, so a derived handler overrides
 * only the ones it needs and calls to the rest have no effect.
 */
#include "framework/event_handler_base.h"

namespace zlt::framework {

Event_handler_base::~Event_handler_base() {}
void Event_handler_base::set_main_window(Main_window*) {}
void Event_handler_base::step() {}
void Event_handler_base::restore() {}
void Event_handler_base::save() {}
void Event_handler_base::window_resize(int, int) {}
void Event_handler_base::touch_down(Event_touch&) {}
void Event_handler_base::touch_move(Event_touch&) {}
void Event_handler_base::touch_up(Event_touch&) {}
void Event_handler_base::key_down(Event_keyboard&) {}
void Event_handler_base::key_up(Event_keyboard&) {}

}  // namespace zlt::framework
