/*
 * Counts prerender calls and, once at least 1000 milliseconds have passed, writes the count and
 * the monitor's figure into the label's text. Pending area changes and redraws are served first,
 * so text set in one call is drawn in the next. The count and the time of the last update restart
 * together.
 */
#include "gui/gui_behavior_label_fps.h"

#include <string>

#include "framework/main_window/main_window_sdl.h"
#include "renderer/texture_loader_standard_font_device.h"
#include "system/allocation_monitor.h"

namespace zlt::gui {

uint32_t GUI_behavior_label_fps::get_tick_count() { return framework::Main_window::get_ticks(); }

void GUI_behavior_label_fps::on_prerender() {
    if (rect_changed != 0) text_rect_check();
    if (redraw_requested != 0) {
        if (loader != nullptr) loader->redraw();
        redraw_requested = 0;
    }

    const uint32_t now = get_tick_count();
    ++frame_count;
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x2E8 it gives
    // 1000.
    if (static_cast<uint32_t>(now - last_update_time) <= 999) return;

    system::Allocation_monitor* monitor = system::Allocation_monitor::get_instance_pointer();
    const uint32_t alloced = monitor != nullptr ? monitor->get_alloced_size() : 0;
    std::string text = "FPS = " + std::to_string(frame_count) + ".\n" + "Allocated = " + std::to_string(alloced) +
                       ".\n" + "Java Allocated = " + std::to_string(0u) + ".";
    frame_count = 0;
    last_update_time = now;
    // Comes after the restart, so frames don't pile up in the count while the label is hidden.
    if (owner == nullptr || !owner->sprite_reference.is_available() || owner->sprite_reference->visible == 0) return;
    if (loader != nullptr) loader->text = text;
    redraw_requested = 1;
}

}  // namespace zlt::gui
