/*
 * Carries a script's text request to the main window's dialog and the answer back to the script.
 * request builds the parameters, open_request hands them over or parks them in a frame call-back,
 * and hold_block roots the receiver and the block. The answer enters at text_input_add_callback,
 * which queues text_input_callback as a frame function of the host; that runs the block and drops
 * the roots. Each root taken by hold_block has its release there, so the two must change together.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_text_input.h"

#include <mruby.h>
#include <mruby/hash.h>
#include <mruby/string.h>
#include <mruby/variable.h>

#include <algorithm>

#include <boost/bind/bind.hpp>

#include "framework/main_window/main_window_sdl.h"
#include "framework/main_window/text_input_x11/text_input_x11_edit.h"
#include "game_basic/mruby/game_basic_mruby_protect.h"
#include "game_basic/mruby/game_basic_mruby_utility.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_mruby_common_support.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "system/logger.h"

namespace zlt::game_basic {

namespace {

using Host = Game_basic_object_mruby;
using State = Game_basic_mruby_common_state;
using Support = Game_basic_mruby_common_support;
using Dialog = framework::Text_input_sdl_windows;
using framework::Text_input_param;

// The per-frame call-back that holds a request kept while the last dialog closes.
const char* const kept_key = "zolta_text_input_kept";
// Scripts give no background colour: a light grey behind the label.
const uint8_t background[4] = {224, 224, 224, 255};

void wipe(std::string& text) { framework::Text_input_x11_edit::wipe(text); }

// A kind other than the two named symbols is not an error; it gives the single-line mode.
int mode_of(mrb_state* mrb, mrb_sym kind) {
    if (kind == mrb_intern_lit(mrb, "multiline_text")) return Dialog::Mode::Multi_line;
    if (kind == mrb_intern_lit(mrb, "password")) return Dialog::Mode::Password;
    return Dialog::Mode::Single_line;
}

// The result points into the window, so it is good only as long as the window is. Without a root
// scene or a window it is null, and the warning is logged here so that callers need not.
Dialog* find_dialog(Host* host) {
    framework::Main_window* window = host->root_scene != nullptr ? host->root_scene->get_main_window() : nullptr;
    if (window == nullptr)
        system::Logger::log(system::Log_type::Warn, "show_text_input: no main window; nothing is shown.");
    return window != nullptr ? &window->text_input : nullptr;
}

void refuse() {
    system::Logger::log(system::Log_type::Warn, "show_text_input: refused, another request is waiting or showing.");
}

// Texts and colours of the request; the colour conversion may raise, before
// anything is taken.
Text_input_param make_param(mrb_state* mrb, const mrb_value (&texts)[4], mrb_value color) {
    const uint32_t word = Game_basic_mruby_utility::mrb_value_to_color(mrb, color);
    Text_input_param param;
    param.label = Support::cut_at_nul(texts[0]);
    param.text = Support::cut_at_nul(texts[1]);
    param.ok_text = Support::cut_at_nul(texts[2]);
    param.cancel_text = Support::cut_at_nul(texts[3]);
    // Byte i of the word becomes component i, lowest byte first: 0x44332211 gives 0x11, 0x22,
    // 0x33, 0x44.
    for (int i = 0; i < 4; ++i) {
        param.text_color[i] = static_cast<uint8_t>(word >> (8 * i));
        param.background_color[i] = background[i];
    }
    return param;
}

// Retried every script frame until the restarted dialog takes it.
void keep(State& state, Dialog* dialog, const Text_input_param& param, int mode) {
    // The call-back owns copies of the parameters, since the caller's are gone by the time it
    // runs. It removes its own entry as its last act, and must use none of its captures after
    // that, because the erase may destroy them.
    State* kept = &state;
    state.frame_callbacks[kept_key] = [kept, dialog, param, mode] {
        if (dialog->try_request_input(param, mode)) kept->frame_callbacks.erase(kept_key);
    };
}

// The request id, or -1 when the request was refused (then nothing is kept).
int open_request(State& state, Dialog& dialog, Text_input_param& param, int mode, mrb_value self, mrb_value block) {
    // A kept request goes first: while its entry exists, a new one is refused even if the dialog
    // could take it by now.
    if (state.frame_callbacks.count(kept_key) != 0) {
        refuse();
        return -1;
    }
    // Read once, before the id is taken. If the dialog finishes closing just after this, the kept
    // path still works, as a later script frame hands the request over.
    const bool closing = dialog.is_closing();
    const int id = state.id_generator.get_id();
    if (id < 0) return -1;
    // The link is bound instead of the host, because the answer may come after the host has gone.
    // The raw object pointers do not keep anything alive; hold_block does that. A nil block is no
    // heap object, so it is passed as null.
    param.callback = boost::bind(&Game_basic_mruby_common_text_input::text_input_add_callback, state.host.get_link(),
                                 mrb_basic_ptr(self), id, mrb_nil_p(block) ? nullptr : mrb_basic_ptr(block),
                                 boost::placeholders::_1, boost::placeholders::_2);
    if (closing) {
        keep(state, &dialog, param, mode);
    } else if (!dialog.request_input(param, mode)) {
        // The dialog took nothing, so no answer will ever carry this id and it goes back to the
        // generator.
        state.id_generator.release_id(id);
        return -1;
    }
    return id;
}

// The block of request `id` stays reachable: rooted, and in the table.
void hold_block(mrb_state* mrb, const State& state, int id, mrb_value self, mrb_value block) {
    // The receiver is rooted even without a block, and text_input_callback releases by the same
    // rule: the receiver each time, the block only when there is one.
    mrb_gc_register(mrb, self);
    if (!mrb_nil_p(block)) mrb_gc_register(mrb, block);
    // A script can replace or freeze this table. The entry is then skipped, as a write to a frozen
    // Hash would raise after the dialog already has the request; the root alone keeps the block
    // alive.
    mrb_value table = Support::table_get(state, "text_input_table");
    if (mrb_hash_p(table) && !mrb_frozen_p(mrb_basic_ptr(table))) mrb_hash_set(mrb, table, mrb_fixnum_value(id), block);
}

}  // namespace

bool Game_basic_mruby_common_text_input::init(Game_basic_mruby_common_state& state) {
    mrb_state* mrb = state.get_mrb();
    // The common table must exist before this runs, as the new Hash is filed in it.
    if (mrb == nullptr || state.common_table == nullptr) return false;
    Support::table_set(state, "text_input_table", mrb_hash_new(mrb));
    return true;
}

bool Game_basic_mruby_common_text_input::request(State& state, mrb_sym kind, const mrb_value (&texts)[4],
                                                 mrb_value color, mrb_value self, mrb_value block) {
    mrb_state* mrb = state.get_mrb();
    Dialog* dialog = find_dialog(&state.host);
    if (dialog == nullptr) return false;
    Text_input_param param = make_param(mrb, texts, color);
    const int id = open_request(state, *dialog, param, mode_of(mrb, kind), self, block);
    if (id < 0) return false;
    // Rooting after the hand-over is early enough: a quick answer is only queued by the dialog
    // thread, and the objects are first used in a later script frame.
    hold_block(mrb, state, id, self, block);
    return true;
}

void Game_basic_mruby_common_text_input::text_input_add_callback(const std::shared_ptr<Host::Link>& link,
                                                                 RBasic* receiver, int id, RBasic* block,
                                                                 int accepted, std::string text) {
    // One shared buffer serves the queued function, however often that function is copied, so a
    // single wipe clears the text. Capturing the string by value would leave further copies
    // behind.
    auto copied = std::make_shared<std::string>(text);
    wipe(text);
    // The lock covers both the null test and the queuing, so a host that clears its link under
    // this mutex cannot disappear between the two.
    std::lock_guard<std::mutex> hold(link->mutex);
    Host* host = link->host;
    if (host == nullptr) {
        system::Logger::log(system::Log_type::Debug, "text input: a result came after its game had ended; dropped.");
        wipe(*copied);
        return;
    }
    host->add_frame_function([host, receiver, id, block, accepted, copied] {
        text_input_callback(host, receiver, id, block, accepted, *copied);
        wipe(*copied);
    });
}

void Game_basic_mruby_common_text_input::text_input_callback(Host* host, RBasic* receiver, int id, RBasic* block,
                                                             int accepted, const std::string& text) {
    (void)id;
    mrb_state* mrb = host->get_mrb();
    if (mrb == nullptr) return;
    if (block != nullptr) {
        Game_basic_mruby_protect::call(*host, "text input block", [mrb, block, accepted, &text] {
            // find gives npos when there is no NUL, and min then picks the full size: "abc" keeps
            // 3 bytes, while "ab", NUL, "c" keeps 2.
            const size_t length = std::min(text.find('\0'), text.size());
            mrb_value arguments[2] = {mrb_bool_value(accepted != 0), mrb_str_new(mrb, text.data(), length)};
            mrb_value event = mrb_obj_new(mrb, mrb_class_get(mrb, "ZoltaCommonEventTextInput"), 2, arguments);
            mrb_funcall_argv(mrb, mrb_obj_value(block), mrb_intern_lit(mrb, "call"), 1, &event);
        });
        // Done after the protected call, not inside it, so a block that raises still loses its
        // root.
        mrb_gc_unregister(mrb, mrb_obj_value(block));
    }
    mrb_gc_unregister(mrb, mrb_obj_value(receiver));
}

}  // namespace zlt::game_basic
