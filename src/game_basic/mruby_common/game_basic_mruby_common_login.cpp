/*
 * Lets scripts log in, ask for the outcome and the name, and log out, by working on the host's
 * login object. Every method looks that object up anew for each call and does nothing to it when
 * the lookup fails. Logging in fills the object's fields, starts the request and then waits in
 * script frames; the outcome is left in the object's flags, which the two query methods read
 * afterwards.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_login.h"

#include <mruby.h>
#include <mruby/string.h>

#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_mruby_protect.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_support.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/network/game_basic_object_login.h"

namespace zlt::game_basic {

namespace {

using Method = Game_basic_mruby_method;
using Host = Game_basic_object_mruby;
using State = Game_basic_mruby_common_state;
using Support = Game_basic_mruby_common_support;
using Login = Game_basic_object_login;

// The login object of a host that is not stopping; null otherwise.
Login* find_login(mrb_state* mrb, const char* method) {
    State* state = State::of(mrb);
    return state != nullptr ? Support::find<Login>(*state, method) : nullptr;
}

// A missing login object reads as false here, unlike in the other methods, which return the
// receiver in that case.
mrb_value is_logged_in(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return self;
    Login* login = Support::find<Login>(*state, "login?");
    return mrb_bool_value(login != nullptr && login->logged_in.load() != 0);
}

// True when the last login request got no usable answer (no answer, a
// status other than 200, no JSON); a refusal of the name or password is no
// failure: login? tells it.
mrb_value is_login_failed(mrb_state* mrb, mrb_value self) {
    Login* login = find_login(mrb, "login_failed?");
    if (login == nullptr) return self;
    return mrb_bool_value(login->failed.load() != 0);
}

// Starts a login and returns only after the wait for it has ended. The result is always the
// receiver, so a script learns the outcome from login? and login_failed?.
mrb_value start_login(mrb_state* mrb, mrb_value self) {
    mrb_value name, password, block;
    mrb_get_args(mrb, "SS&", &name, &password, &block);
    State* state = State::of(mrb);
    Login* login = state != nullptr ? Support::find<Login>(*state, "start_login") : nullptr;
    if (login == nullptr) return self;
    Host* host = &state->host;
    // Name, password and file path have to be in place before start_login runs, as it is called
    // without arguments. The name stays in the object afterwards, where login_name reads it.
    login->login_name.assign(RSTRING_PTR(name), static_cast<size_t>(RSTRING_LEN(name)));
    login->password.assign(RSTRING_PTR(password), static_cast<size_t>(RSTRING_LEN(password)));
    login->login_file_path = login->root_directory + login->system_directory + "/login/login.json";
    login->start_login();
    // Either flag ends the wait, so a failure is enough even if busy is still set.
    host->wait_frames([login] { return login->busy.load() == 0 || login->failed.load() != 0; });
    // The host may have begun to stop during the wait, so this is asked again before any script
    // code runs. The block gets no arguments and is called after a failed login too.
    if (!host->is_stopping() && !mrb_nil_p(block))
        Game_basic_mruby_protect::funcall(*host, block, "call", 0, nullptr);
    return self;
}

mrb_value login_name(mrb_state* mrb, mrb_value self) {
    Login* login = find_login(mrb, "login_name");
    if (login == nullptr) return self;
    // The script gets its own copy of the name; changing that String does not touch the login
    // object.
    return mrb_str_new(mrb, login->login_name.data(), login->login_name.size());
}

mrb_value logout(mrb_state* mrb, mrb_value self) {
    Login* login = find_login(mrb, "logout");
    if (login != nullptr) login->logout();
    return self;
}

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Thread script = Method::Thread::script;

const Method methods[] = {
    Method::row<is_logged_in>("ZoltaCommonLogin", "login?", instance, MRB_ARGS_NONE(), script),
    Method::row<start_login>("ZoltaCommonLogin", "start_login", instance, MRB_ARGS_REQ(2) | MRB_ARGS_BLOCK(), script),
    Method::row<login_name>("ZoltaCommonLogin", "login_name", instance, MRB_ARGS_NONE(), script),
    Method::row<logout>("ZoltaCommonLogin", "logout", instance, MRB_ARGS_NONE(), script),
    Method::row<is_login_failed>("ZoltaCommonLogin", "login_failed?", instance, MRB_ARGS_NONE(), script),
};

}  // namespace

// Only a failed definition of the methods makes this return false.
bool Game_basic_mruby_common_login::init_start_menu(Game_basic_mruby_common_state& state) {
    if (!Game_basic_mruby_method::define(state.get_mrb(), methods)) return false;
    Support::set_game_instance(state, "ZoltaCommonLogin", "@login");
    return true;
}

}  // namespace zlt::game_basic
