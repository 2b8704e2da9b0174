#pragma once

#include "framework/event_keyboard.h"
#include "framework/event_touch.h"

namespace zlt::framework {

class Main_window;

// What the main loop drives: one frame step, the restore after the rendering
// device was rebuilt, window size changes, touches and keys. Every operation
// does nothing here. Events are lent for the call only.
class Event_handler_base {
public:
    virtual ~Event_handler_base();
    // Called by the main window when it adopts the handler, so that the
    // handler knows the window (and its renderer) that drives it.
    virtual void set_main_window(Main_window* window);
    virtual void step();
    virtual void restore();
    // Never called by the main loop.
    virtual void save();
    // After the viewport and scissor box became (0, 0, width, height).
    virtual void window_resize(int width, int height);
    // Any mouse button.
    virtual void touch_down(Event_touch& event);
    // Only while the left button is held after a press was seen.
    virtual void touch_move(Event_touch& event);
    virtual void touch_up(Event_touch& event);
    virtual void key_down(Event_keyboard& event);
    virtual void key_up(Event_keyboard& event);
};

}  // namespace zlt::framework
