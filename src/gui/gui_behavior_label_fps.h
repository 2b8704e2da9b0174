#pragma once
#include <cstdint>

#include "gui/gui_behavior_label.h"

namespace zlt::gui {

// A label that shows, once a second, the frames drawn in that second and the
// bytes held by the allocation monitor.
class GUI_behavior_label_fps : public GUI_behavior_label {
public:
    void on_prerender() override;

    // Milliseconds of the platform tick counter; tests replace the clock.
    virtual uint32_t get_tick_count();

    uint32_t last_update_time = 0;
    uint32_t frame_count = 0;
};

}  // namespace zlt::gui
