/*
 * Defines the virtual destructor out of line; it releases nothing.
 */
#include "gui/gui_generator.h"

namespace zlt::gui {

GUI_generator::~GUI_generator() {}

}  // namespace zlt::gui
