#pragma once

#include <boost/shared_ptr.hpp>

#include "world/world_object_behavior_z_inc.h"

namespace zlt::gui {

// The behaviour of a widget's touch area: hands each touch to the widget's
// own behaviour, which may be absent.
class GUI_behavior_touch_forward : public world::World_object_behavior_z_inc {
public:
    void on_touch_down(framework::Event_touch& touch) override;
    void on_touch_move(framework::Event_touch& touch) override;
    void on_touch_up(framework::Event_touch& touch) override;

    boost::shared_ptr<world::World_object_behavior_base> target;
};

}  // namespace zlt::gui
