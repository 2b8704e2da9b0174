/*
 * Lets scripts show a message and choose the images of the message window. Each setter packs its
 * value into a command and queues it on the root scene; speak keeps the command and waits on its
 * done flag, while the image setters return at once. The image names are also kept in
 * ZoltaCommonTable, and the getters read them there without asking the window.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_speak.h"

#include <mruby.h>
#include <mruby/hash.h>

#include <memory>

#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_mruby_common_support.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "game_basic/speak/game_basic_command_speak.h"
#include "game_basic/speak/game_basic_object_speak_window.h"

namespace zlt::game_basic {

namespace {

using Method = Game_basic_mruby_method;
using Host = Game_basic_object_mruby;
using State = Game_basic_mruby_common_state;
using Support = Game_basic_mruby_common_support;
using Command = Game_basic_command_speak;
using Window = Game_basic_object_speak_window;

// Fills the one string that belongs to the mode and leaves the others as constructed. The command
// is shared between the queue and the caller, so speak can still read done after the queue has let
// go of it.
std::shared_ptr<Command> queue_command(const State& state, int mode, const std::string& value) {
    auto command = std::make_shared<Command>();
    command->mode = mode;
    if (mode == Command::Mode::text) command->text = value;
    if (mode == Command::Mode::window_image) command->window_image_name = value;
    if (mode == Command::Mode::gui_image) command->gui_image_name = value;
    // Queued last, with the mode and its string already set, because the main thread may take the
    // command from here on.
    state.get_root_scene()->add_to_command_queue(command);
    return command;
}

mrb_value speak(mrb_state* mrb, mrb_value self) {
    mrb_value text;
    mrb_get_args(mrb, "S", &text);
    State* state = State::of(mrb);
    if (state == nullptr) return self;
    // The window is looked up at each call; without one nothing is queued, as there would be
    // nothing to wait for.
    Window* window = Support::find<Window>(*state, "speak");
    if (window == nullptr) return self;
    // Both halves of the wait below are needed. While the command is still queued the window may
    // not be shown yet, so the window test alone could end the wait before the message appears;
    // done alone would end it while the player is still reading.
    std::shared_ptr<Command> command = queue_command(*state, Command::Mode::text, Support::cut_at_nul(text));
    // A message shown again by a later one before this call saw it closed
    // keeps this call waiting until that one is closed too.
    state->host.wait_frames([&command, window] { return command->done.load() != 0 && !window->is_touch_copy_shown(); });
    return self;
}

// The name goes to the main thread and, as a Symbol, into ZoltaCommonTable[key].
mrb_value set_image(mrb_state* mrb, mrb_value self, int mode, const char* key) {
    mrb_sym name = 0;
    mrb_get_args(mrb, "n", &name);
    State* state = State::of(mrb);
    if (state == nullptr || state->common_table == nullptr) return self;
    mrb_int length = 0;
    const char* text = mrb_sym_name_len(mrb, name, &length);
    // The length makes a full copy of the name, which the command then owns; the symbol's text may
    // sit in a buffer that mruby reuses.
    queue_command(*state, mode, std::string(text, static_cast<size_t>(length)));
    // The table changes right away, while the command may still be in the queue, so a getter can
    // return the new name before the window has it.
    Support::table_set(*state, key, mrb_symbol_value(name));
    return self;
}

mrb_value set_window_image(mrb_state* mrb, mrb_value self) {
    return set_image(mrb, self, Command::Mode::window_image, "window_image_name");
}

mrb_value set_gui_image(mrb_state* mrb, mrb_value self) {
    return set_image(mrb, self, Command::Mode::gui_image, "gui_image_name");
}

// Returns what the script side last stored under the key; nil without a state.
mrb_value get_image(mrb_state* mrb, const char* key) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    return Support::table_get(*state, key);
}

mrb_value get_window_image(mrb_state* mrb, mrb_value) { return get_image(mrb, "window_image_name"); }

mrb_value get_gui_image(mrb_state* mrb, mrb_value) { return get_image(mrb, "gui_image_name"); }

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Kind class_method = Method::Kind::class_method;
constexpr Method::Thread script = Method::Thread::script;

// The setters and speak are on ZoltaCommon and on Object, the two getters on ZoltaCommon alone.
const Method methods[] = {
    Method::row<speak>("ZoltaCommon", "speak", class_method, MRB_ARGS_REQ(1), script),
    Method::row<speak>("Object", "speak", instance, MRB_ARGS_REQ(1), script),
    Method::row<set_window_image>("ZoltaCommon", "set_window_image", class_method, MRB_ARGS_REQ(1), script),
    Method::row<set_window_image>("Object", "set_window_image", instance, MRB_ARGS_REQ(1), script),
    Method::row<get_window_image>("ZoltaCommon", "get_window_image", class_method, MRB_ARGS_NONE(), script),
    Method::row<set_gui_image>("ZoltaCommon", "set_gui_image", class_method, MRB_ARGS_REQ(1), script),
    Method::row<set_gui_image>("Object", "set_gui_image", instance, MRB_ARGS_REQ(1), script),
    Method::row<get_gui_image>("ZoltaCommon", "get_gui_image", class_method, MRB_ARGS_NONE(), script),
};

}  // namespace

// Only registers the methods; the root scene and the window are looked up when a method runs.
bool Game_basic_mruby_common_speak::init(Game_basic_mruby_common_state& state) {
    return Game_basic_mruby_method::define(state.get_mrb(), methods);
}

}  // namespace zlt::game_basic
