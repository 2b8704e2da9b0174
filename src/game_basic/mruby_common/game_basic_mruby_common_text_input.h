#pragma once
#include <mruby.h>

#include <memory>
#include <string>

#include "game_basic/mruby/game_basic_object_mruby.h"

struct RBasic;

namespace zlt::game_basic {

class Game_basic_mruby_common_state;

// Text input through the main window's dialog: ZoltaCommonScene#show_text_input
// hands a request to the dialog and returns; the dialog's result comes back
// to the script thread, where the request's block gets a
// ZoltaCommonEventTextInput.
//
// One dialog at a time. A request made while the last dialog is still
// closing (the main loop has not restarted the dialog's thread yet) is kept
// and handed over at a later script frame; any other request while one is
// waiting or showing is refused. The receiver and the block stay rooted until
// the result has been delivered.
class Game_basic_mruby_common_text_input {
public:
    using Host = Game_basic_object_mruby;

    // Main thread, inside the API root's protection: ZoltaCommonTable[:text_input_table].
    static bool init(Game_basic_mruby_common_state& state);
    // Script thread, inside show_text_input: the request of `kind` with the
    // label, text, ok and cancel texts and the text colour; false when there
    // is no window or the request is refused (nothing is kept then). May
    // raise, before anything is taken: the colour is read first.
    static bool request(Game_basic_mruby_common_state& state, mrb_sym kind, const mrb_value (&texts)[4],
                        mrb_value color, mrb_value self, mrb_value block);

    // Dialog thread: the result of request `id`. Reaches the host, through
    // its link, only while it lives.
    static void text_input_add_callback(const std::shared_ptr<Host::Link>& link, RBasic* receiver, int id,
                                        RBasic* block, int accepted, std::string text);
    // Script thread, in a script frame: calls the block with the event.
    static void text_input_callback(Host* host, RBasic* receiver, int id, RBasic* block, int accepted,
                                    const std::string& text);
};

}  // namespace zlt::game_basic
