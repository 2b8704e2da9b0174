/*
 * Passes touch down, move and up on to the target's method of the same name, and drops them when
 * no target is set.
 */
#include "gui/gui_behavior_touch_forward.h"

namespace zlt::gui {

void GUI_behavior_touch_forward::on_touch_down(framework::Event_touch& touch) {
    if (target) target->on_touch_down(touch);
}
void GUI_behavior_touch_forward::on_touch_move(framework::Event_touch& touch) {
    if (target) target->on_touch_move(touch);
}
void GUI_behavior_touch_forward::on_touch_up(framework::Event_touch& touch) {
    if (target) target->on_touch_up(touch);
}

}  // namespace zlt::gui
