/*
 * Gives scripts the game object with its methods and moves the host from one project to the next.
 * A method fetches the state, reads its arguments and then acts at once or queues work: script
 * work as a call-back of the host, main-thread work as a job of the root scene. Loading blocks and
 * on_init blocks are tied together by loading_phase_open, on_init_count and the per-frame
 * call-backs in the state, which decide when an on_init block may start. Project changes, whether
 * asked for by a script or caused by an error, go through queue_change to change_scene.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_game.h"

#include <mruby.h>
#include <mruby/array.h>
#include <mruby/hash.h>
#include <mruby/variable.h>

#include <climits>
#include <memory>

#include "game_basic/data/game_basic_object_data.h"
#include "game_basic/data/game_basic_object_resource_info.h"
#include "game_basic/game_basic_start_value.h"
#include "game_basic/mruby/game_basic_mruby_error.h"
#include "game_basic/mruby/game_basic_mruby_memory_error.h"
#include "game_basic/mruby/game_basic_mruby_event_fiber.h"
#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_mruby_protect.h"
#include "game_basic/mruby/game_basic_mruby_utility.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_held.h"
#include "game_basic/mruby_common/game_basic_mruby_common_loader.h"
#include "game_basic/mruby_common/game_basic_mruby_common_project.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_mruby_common_support.h"
#include "game_basic/network/game_basic_object_login.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "game_basic/sprite/game_basic_object_sprite_pool.h"
#include "system/logger.h"
#include "system/resource_reader.h"
#include "world/world_object_utility.h"

namespace zlt::game_basic {

namespace {

using Game = Game_basic_mruby_common_game;
using Held = std::shared_ptr<Game_basic_mruby_common_held>;
using Host = Game_basic_object_mruby;
using Method = Game_basic_mruby_method;
using State = Game_basic_mruby_common_state;
using Support = Game_basic_mruby_common_support;
using system::Log_type;
using system::Logger;

// One waiting on_init block of the game.
struct On_init_wait {
    // Key into game_loading_events; a true value under it means that the project's loading block
    // is still pending.
    std::string load_key;
    // Key into game_events. The on_init blocks of one project share it, so a later block replaces
    // an earlier one in the hash, while each wait keeps its own in `block`.
    std::string init_key;
    // Its own entry among the per-frame call-backs.
    std::string frame_key;
    // The value of on_init_count before this block was counted. 0 marks a block that came while no
    // other was outstanding; such a block lets later ones go first.
    int old_count = 0;
    Held block;
};

// Accepts "my_game2", and refuses "my-game", the empty string and any byte outside ASCII.
bool is_project_name(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_')) return false;
    return true;
}

// The player takes an id or the name of a project; anything else it would
// silently replace by the start menu.
Json::Value project_value(mrb_state* mrb, mrb_value project) {
    if (mrb_integer_p(project)) {
        const mrb_int id = mrb_integer(project);
        // Tested before the cast, because mrb_int can be wider than the 32-bit Json::Int:
        // 2147483648 raises an error here instead of turning into a different id.
        if (id < 1 || id > INT32_MAX)
            throw Game_basic_mruby_error("change_project: project id " + std::to_string(id) +
                                         " is outside 1 to 2147483647.");
        return Json::Value(static_cast<Json::Int>(id));
    }
    // Whatever is not an integer is judged by its string form, so the name rule applies to that
    // text and not to the type of the value.
    const std::string name = Support::string_form(mrb, project);
    if (!is_project_name(name))
        throw Game_basic_mruby_error("change_project: project name \"" + Game_basic_object_data::shown(name) +
                                     "\" is not ASCII letters, digits and \"_\".");
    return Json::Value(name);
}

// Puts a CR before each LF: "a\nb" with 3 bytes becomes "a\r\nb" with 4. The reserved size is a
// lower bound, and the string grows for the added CRs.
std::string with_crlf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The project that plays, as the start menu names it: the id of a project
// of the service ("project_<id>"), else the system project's name.
Json::Value playing_project(const Game_basic_object_data* data) {
    if (data == nullptr || data->project_name.empty()) return Json::Value();
    const std::string& name = data->project_name;
    const std::string prefix = "project_";
    // The prefix has 8 characters, so names of 9 to 18 characters with nothing but digits after it
    // qualify. Ten digits at most keep stoll within long long, so it cannot throw for overflow.
    if (name.size() > prefix.size() && name.size() <= prefix.size() + 10 && name.compare(0, prefix.size(), prefix) == 0 &&
        name.find_first_not_of("0123456789", prefix.size()) == std::string::npos) {
        const long long id = std::stoll(name.substr(prefix.size()));
        // "project_123" gives the number 123. "project_0" and "project_9999999999" are outside the
        // id range and fall through to be returned as names.
        if (id >= 1 && id <= INT32_MAX) return Json::Value(static_cast<Json::Int>(id));
    }
    return Json::Value(name);
}

// The host's on-error call-back: back to the start menu with everything
// reported so far and the project it came from.
void error_handler(Game_basic_root_scene* root, Host* host) {
    Json::Value argument(Json::objectValue);
    argument["error"] = with_crlf(host->get_error_text());
    const auto* data = static_cast<const Game_basic_object_data*>(root->find_object(Game_basic_object_data::get_default_name()));
    const Json::Value project = playing_project(data);
    // An unknown project or an empty title leaves its key out of the argument, so the receiver has
    // to test for the key's presence.
    if (!project.isNull()) argument["project"] = project;
    if (data != nullptr && !data->project_title.empty()) argument["title"] = data->project_title;
    Game::queue_change(root, Json::Value("start_menu"), argument);
}

void show_frame_rate_box(Game_basic_root_scene* root, int visible) {
    world::World_scene::Reference& box = root->get_frame_rate_box();
    // This runs as a queued job, some time after the script's call, so the box is tested here and
    // not when the job is made.
    if (box.is_available()) world::World_object_utility::set_visible_all_children(box, visible);
}

const Game_basic_object_resource_info::Code_info* find_code(mrb_state* mrb,
                                                            const Game_basic_object_resource_info& resources,
                                                            mrb_value code, std::string& key) {
    if (mrb_integer_p(code)) {
        // The key is filled in before the range test, so that the caller can name the id in its
        // log line even when the lookup fails.
        key = std::to_string(mrb_integer(code));
        if (!Support::fits_int(mrb_integer(code))) return nullptr;
        auto found = resources.codes_by_id.find(static_cast<int32_t>(mrb_integer(code)));
        return found != resources.codes_by_id.end() ? &found->second : nullptr;
    }
    std::string file = Support::string_form(mrb, code);
    // "main" becomes "main.rb". The test looks for ".rb" anywhere in the text, so "a.rb.txt" is
    // left as it is.
    if (file.find(".rb") == std::string::npos) file += ".rb";
    key = Support::project_key(mrb, false) + " :" + file;
    auto found = resources.codes.find(key);
    return found != resources.codes.end() ? &found->second : nullptr;
}

void run_required(State& state, const std::string& name) {
    // `requiring` holds the names that are running now. If A requires B and B requires A, the
    // inner call finds A in the set and throws instead of recursing without end.
    if (state.requiring.count(name) != 0)
        throw Game_basic_mruby_error("require_code: " + Game_basic_object_data::shown(name) + " includes itself.");
    state.requiring.insert(name);
    state.host.run_immediately(name);
    state.requiring.erase(name);
}

// ---- the start-up protocol ----

void run_loading_block(Host* host, const std::string& load_key, const Held& held) {
    State* state = State::of(host);
    if (state == nullptr) return;
    // The pair was made as loader, block in game_on_load, so at(1) is the block to run and at(0)
    // the loader that goes with it.
    const bool last = Support::run_loading_block(*state, held->at(1), held->at(0),
                                                 mrb_obj_value(state->game_loading_events), load_key, 1);
    held->release();
    // Until the last loading block has run, loading_phase_open stays as it is, which keeps on_init
    // blocks waiting in may_start. The last one closes the phase and starts the load.
    if (!last) return;
    state->loading_phase_open = 0;
    Game_basic_mruby_common_loader::load(*state);
}

void start_on_init(Host* host, const On_init_wait& wait) {
    State* state = State::of(host);
    if (state == nullptr) return;
    mrb_state* mrb = host->get_mrb();
    mrb_hash_delete_key(mrb, mrb_obj_value(state->game_events), Support::string(mrb, wait.init_key));
    // The count goes down in the fiber's end action and not here, so a block that is still running
    // counts as outstanding and holds back a block whose old_count is 0.
    Game_basic_mruby_event_fiber::start(*host, wait.block->at(0), nullptr, 0, [state] { --state->on_init_count; });
    wait.block->release();
}

// No load of the project pending; and the block is the only one left, or
// others were outstanding when it came (so it need not wait for them).
bool may_start(const State& state, const On_init_wait& wait) {
    mrb_state* mrb = state.get_mrb();
    mrb_value pending =
        mrb_hash_get(mrb, mrb_obj_value(state.game_loading_events), Support::string(mrb, wait.load_key));
    // Example: A comes first with old_count 0, then B with old_count 1, which makes on_init_count
    // 2. With no load pending, B passes by its old_count while A fails both tests. When B's fiber
    // ends the count is 1, and A passes.
    return !mrb_test(pending) && state.loading_phase_open == 0 && (state.on_init_count == 1 || wait.old_count != 0);
}

// Tried once at once, then at every script frame until it passes; a stop
// ends it with the block never run.
void on_init_check(Host* host, const On_init_wait& wait) {
    State* state = State::of(host);
    if (state == nullptr) return;
    if (!may_start(*state, wait)) {
        state->frame_callbacks[wait.frame_key] = [host, wait] { on_init_check(host, wait); };
        return;
    }
    state->frame_callbacks.erase(wait.frame_key);
    host->add_callback([host, wait] { start_on_init(host, wait); });
}

// ---- methods ----

mrb_value game(mrb_state* mrb, mrb_value) {
    State* state = State::of(mrb);
    // Null means that the host is stopping; the call then does nothing and answers nil. Methods
    // that must still answer at that time use State::attached instead.
    if (state == nullptr) return mrb_nil_value();
    return Support::table_get(*state, "game_value");
}

mrb_value game_collision_group_pair(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_int a = 0;
    mrb_int b = 0;
    mrb_value flag = mrb_nil_value();
    mrb_get_args(mrb, "iio", &a, &b, &flag);
    // The groups are narrowed to int below. Without this test a wide value such as 4294967297
    // could end up as group 1.
    if (!Support::fits_int(a) || !Support::fits_int(b))
        throw Game_basic_mruby_error("collision_group_pair: a group is outside the int range.");
    world::World_scene* world = state->get_root_scene()->get_second_world();
    // Without a second world the setting is dropped; it is not remembered for a world made later.
    if (world != nullptr)
        world->collision_scene.set_group_pair(static_cast<int>(a), static_cast<int>(b), mrb_test(flag) ? 1 : 0);
    return self;
}

mrb_value game_draw_collision_mode(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_value flag = mrb_nil_value();
    mrb_get_args(mrb, "o", &flag);
    auto* pool = state->get_root_scene()->get_default_object<Game_basic_object_sprite_pool>();
    pool->draw_collision_mode = mrb_test(flag) ? 1 : 0;
    return self;
}

// The box belongs to the drawn world: the change waits for the main thread.
mrb_value game_draw_fps_mode(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_value flag = mrb_nil_value();
    mrb_get_args(mrb, "o", &flag);
    Game_basic_root_scene* root = state->get_root_scene();
    // Reduced to a plain int before queueing, so the job on the main thread holds no mruby value
    // that the script side's garbage collector could free.
    const int visible = mrb_test(flag) ? 1 : 0;
    root->get_job_queue().add_job([root, visible] { show_frame_rate_box(root, visible); });
    return self;
}

mrb_value game_change_project(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_value project = mrb_nil_value();
    mrb_value argument = mrb_nil_value();
    mrb_get_args(mrb, "o|o", &project, &argument);
    // Both the project and the argument are converted before anything is queued, so a bad value
    // raises in the calling script and the current project goes on.
    const Json::Value next = project_value(mrb, project);
    Json::Value next_argument;
    try {
        // Nil and false count as no argument and leave next_argument null.
        if (mrb_test(argument)) next_argument = Game_basic_mruby_utility::convert_to_json_object_internal(mrb, argument);
    } catch (const Game_basic_mruby_error& error) {
        // Thrown again with the method's name in front, since the converter's own message does not
        // say which script call failed.
        throw Game_basic_mruby_error("change_project: " + error.message());
    }
    Game::queue_change(state->get_root_scene(), next, next_argument);
    return self;
}

mrb_value game_require_code(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_value code = mrb_nil_value();
    mrb_get_args(mrb, "o", &code);
    auto* resources = state->get_root_scene()->get_default_object<Game_basic_object_resource_info>();
    std::string key;
    const Game_basic_object_resource_info::Code_info* found = find_code(mrb, *resources, code, key);
    if (found == nullptr) {
        // An unknown file is only logged and the script goes on, whereas a file that includes
        // itself raises an error in run_required.
        Logger::log(Log_type::Error, "require_code not found. " + Game_basic_object_data::shown(key));
        return self;
    }
    // The name is built from the entry found and not from the script's argument, so requiring a
    // file by id and by name gives the same name, and the self-inclusion test catches a mix of
    // both.
    run_required(*state, found->code_id_text + " " + found->key);
    return self;
}

mrb_value game_on_load(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_value block = mrb_nil_value();
    // The "!" makes mruby raise an error when no block is given, so the code below can count on
    // one.
    mrb_get_args(mrb, "&!", &block);
    const std::string load_key = Support::project_key(mrb) + " on_load";
    mrb_hash_set(mrb, mrb_obj_value(state->game_loading_events), Support::string(mrb, load_key), block);
    mrb_value loader = mrb_iv_get(mrb, mrb_obj_value(state->game_value), mrb_intern_lit(mrb, "@loader"));
    Host* host = &state->host;
    // Opened when the block is registered, not when it runs: an on_init block that is checked
    // before the queued loading block has run must already find the phase open.
    state->loading_phase_open = 1;
    // The order matters, as run_loading_block reads the loader at 0 and the block at 1.
    const Held held = Game_basic_mruby_common_held::make(mrb, {loader, block});
    host->add_callback([host, load_key, held] { run_loading_block(host, load_key, held); });
    return self;
}

mrb_value game_on_init(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_value block = mrb_nil_value();
    mrb_get_args(mrb, "&!", &block);
    Host* host = &state->host;
    On_init_wait wait;
    const std::string project = Support::project_key(mrb);
    wait.load_key = project + " on_load";
    wait.init_key = project + " on_init";
    // The serial number keeps waits of one project apart: two blocks get keys ending in "on_init
    // #1" and "on_init #2". With a shared key the second would overwrite the first one's per-frame
    // entry.
    wait.frame_key = wait.init_key + " #" + std::to_string(++state->on_init_serial);
    mrb_hash_set(mrb, mrb_obj_value(state->game_events), Support::string(mrb, wait.init_key), block);
    // The post-increment stores the count without this block: the first gets 0 and leaves 1, a
    // second one arriving meanwhile gets 1 and leaves 2. may_start relies on this difference.
    wait.old_count = state->on_init_count++;
    wait.block = Game_basic_mruby_common_held::make(mrb, {block});
    host->add_callback([host, wait] { on_init_check(host, wait); });
    return self;
}

mrb_value game_get_screen_size(mrb_state* mrb, mrb_value) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    Game_basic_root_scene* root = state->get_root_scene();
    const mrb_value size[] = {mrb_int_value(mrb, root->get_virtual_screen_width()),
                              mrb_int_value(mrb, root->get_virtual_screen_height())};
    return mrb_ary_new_from_values(mrb, 2, size);
}

mrb_value game_get_argument(mrb_state* mrb, mrb_value) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    Game_basic_global_data& global = state->get_root_scene()->get_global_data();
    Json::Value argument;
    {
        std::lock_guard<system::Mutex> hold(global.mutex);
        // isMember comes first because operator[] on a non-const Json::Value would insert a null
        // "arg" into the shared data.
        if (global.value.isObject() && global.value.isMember("arg")) argument = global.value["arg"];
    }
    if (argument.isNull()) return mrb_nil_value();
    // Works on the copy after the lock has ended, since building mruby objects can start a garbage
    // collection or raise an error, and neither should happen with the global data locked.
    return Game_basic_mruby_utility::convert_from_json_object_internal(mrb, argument, mrb_ary_new(mrb));
}

mrb_value game_get_current_scene(mrb_state* mrb, mrb_value) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    return Support::table_get(*state, "current_scene");
}

// The one method that answers its receiver while the host stops.
mrb_value game_is_login(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return self;
    auto* login = static_cast<Game_basic_object_login*>(
        state->get_root_scene()->find_object(Game_basic_object_login::get_default_name()));
    // When the scene has no login object the answer is false, the same as for a user who is not
    // logged in.
    return mrb_bool_value(login != nullptr && login->logged_in.load() != 0);
}

// Answers while the host stops, too.
mrb_value game_env(mrb_state* mrb, mrb_value) {
    State* state = State::attached(mrb);
    if (state == nullptr) return mrb_nil_value();
    return Support::table_get(*state, "env");
}

// add_library is refused inside the block.
mrb_value game_load_wait(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_value block = mrb_nil_value();
    // Without the "!" the block is optional; a call without one skips straight to the load.
    mrb_get_args(mrb, "&", &block);
    mrb_value loader = Support::game_variable(*state, "@loader");
    state->add_library_allowed = 0;
    if (!mrb_nil_p(block)) Game_basic_mruby_protect::funcall(state->host, block, "call", 1, &loader);
    state->add_library_allowed = 0;
    Game_basic_mruby_common_loader::load(*state);
    return self;
}

// ---- the start menu's ----

mrb_value game_get_readme_text(mrb_state* mrb, mrb_value) {
    if (State::of(mrb) == nullptr) return mrb_nil_value();
    return Support::string(mrb, system::Resource_reader().read_string("text/readme.txt"));
}

// [whether the start menu should behave as without a command line, the
// "-p" project]; every later call answers true. Answers while the host
// stops, too.
mrb_value game_get_start_project_name(mrb_state* mrb, mrb_value) {
    State* state = State::attached(mrb);
    if (state == nullptr || state->get_root_scene() == nullptr) return mrb_nil_value();
    Game_basic_start_value* start = state->get_root_scene()->get_start_value();
    // Built before the flag is changed, so the first call reports the value from the start. If
    // use_default begins as 0, the first answer starts with false and the second with true, both
    // with the same project text.
    mrb_value answer[] = {mrb_bool_value(start->use_default != 0), Support::string(mrb, start->project)};
    start->use_default = 1;
    return mrb_ary_new_from_values(mrb, 2, answer);
}

mrb_value game_is_project_cached(mrb_state* mrb, mrb_value self) {
    mrb_value id;
    // Read before the state is fetched, so a wrong number of arguments raises an error even while
    // the host stops.
    mrb_get_args(mrb, "o", &id);
    const State* state = State::of(mrb);
    if (state == nullptr) return self;
    return mrb_bool_value(Game_basic_mruby_common_project::is_cached(*state, id));
}

mrb_value game_request_project_list_json(mrb_state* mrb, mrb_value self) {
    mrb_sym kind = 0;
    mrb_value block = mrb_nil_value();
    mrb_get_args(mrb, "n&", &kind, &block);
    State* state = State::of(mrb);
    // A call without a block requests nothing, because the result would have nowhere to go; the
    // script gets its receiver back and no error.
    if (state == nullptr || mrb_nil_p(block)) return self;
    Game_basic_mruby_common_project::request_list(*state, kind, mrb_basic_ptr(block));
    return self;
}

mrb_value game_set_project_list_json(mrb_state* mrb, mrb_value self) {
    mrb_value text = mrb_nil_value();
    mrb_get_args(mrb, "S", &text);
    if (State::of(mrb) == nullptr) return self;
    return Game_basic_mruby_common_project::parse_list(mrb, Support::cut_at_nul(text));
}

mrb_value game_load_project_thumb_cache(mrb_state* mrb, mrb_value self) {
    mrb_value projects = mrb_nil_value();
    mrb_value indexes = mrb_nil_value();
    mrb_get_args(mrb, "AA", &projects, &indexes);
    State* state = State::of(mrb);
    if (state == nullptr) return self;
    return Game_basic_mruby_common_project::load_thumbnails(*state, projects, indexes);
}

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Thread script = Method::Thread::script;
constexpr Method::Thread any = Method::Thread::any;

// `game` and `require_code` are defined on Object, so scripts can call them anywhere without a
// receiver; the other rows need the game object. The script name of game_on_load is `loading`.
const Method methods[] = {
    Method::row<game>("Object", "game", instance, MRB_ARGS_ANY(), script),
    Method::row<game_collision_group_pair>("ZoltaCommonGame", "collision_group_pair", instance, MRB_ARGS_REQ(3),
                                           script),
    Method::row<game_draw_collision_mode>("ZoltaCommonGame", "draw_collision_mode", instance, MRB_ARGS_REQ(1), script),
    Method::row<game_draw_fps_mode>("ZoltaCommonGame", "draw_fps_mode", instance, MRB_ARGS_REQ(1), script),
    Method::row<game_change_project>("ZoltaCommonGame", "change_project", instance, MRB_ARGS_REQ(1) | MRB_ARGS_OPT(1),
                                     script),
    Method::row<game_require_code>("Object", "require_code", instance, MRB_ARGS_REQ(1), script),
    Method::row<game_on_load>("ZoltaCommonGame", "loading", instance, MRB_ARGS_BLOCK(), script),
    Method::row<game_on_init>("ZoltaCommonGame", "on_init", instance, MRB_ARGS_BLOCK(), script),
    Method::row<game_get_screen_size>("ZoltaCommonGame", "get_screen_size", instance, MRB_ARGS_ANY(), script),
    Method::row<game_get_argument>("ZoltaCommonGame", "get_argument", instance, MRB_ARGS_ANY(), script),
    Method::row<game_get_current_scene>("ZoltaCommonGame", "get_current_scene", instance, MRB_ARGS_ANY(), script),
    Method::row<game_is_login>("ZoltaCommonGame", "login?", instance, MRB_ARGS_ANY(), script),
    Method::row<game_env>("ZoltaCommonGame", "env", instance, MRB_ARGS_NONE(), script),
    Method::row<game_load_wait>("ZoltaCommonGame", "load_wait", instance, MRB_ARGS_BLOCK(), script),
};

// set_project_list_json is the one row marked `any`. It asks for the state just to learn whether
// the host is stopping, and parses with the mrb it was called on.
const Method start_menu_methods[] = {
    Method::row<game_get_readme_text>("ZoltaCommonGame", "get_readme_text", instance, MRB_ARGS_ANY(), script),
    Method::row<game_request_project_list_json>("ZoltaCommonGame", "request_project_list_json", instance,
                                                MRB_ARGS_REQ(1) | MRB_ARGS_BLOCK(), script),
    Method::row<game_set_project_list_json>("ZoltaCommonGame", "set_project_list_json", instance, MRB_ARGS_REQ(1), any),
    Method::row<game_load_project_thumb_cache>("ZoltaCommonGame", "load_project_thumb_cache", instance, MRB_ARGS_REQ(2),
                                               script),
    Method::row<game_get_start_project_name>("ZoltaCommonGame", "get_start_project_name", instance, MRB_ARGS_NONE(),
                                             script),
    Method::row<game_is_project_cached>("ZoltaCommonGame", "project_cached?", instance, MRB_ARGS_REQ(1), script),
};

}  // namespace

bool Game_basic_mruby_common_game::init(State& state) {
    mrb_state* mrb = state.get_mrb();
    // The common table has to exist already, because the game object and both hashes are stored in
    // it below.
    if (mrb == nullptr || state.common_table == nullptr) return false;
    mrb_value made = mrb_obj_new(mrb, mrb_class_get(mrb, "ZoltaCommonGame"), 0, nullptr);
    // Each object is reachable in two ways: C++ code uses the pointer in the state, while lookups
    // by name, such as those of `game`, go through the table.
    state.game_value = Support::keep_for_life(mrb, made);
    Support::table_set(state, "game_value", made);
    made = mrb_hash_new(mrb);
    state.game_events = Support::keep_for_life(mrb, made);
    Support::table_set(state, "game_events", made);
    made = mrb_hash_new(mrb);
    // on_load and on_init write into these hashes without testing them for null, so both must be
    // made before scripts can call those methods.
    state.game_loading_events = Support::keep_for_life(mrb, made);
    Support::table_set(state, "game_loading_events", made);
    Game_basic_root_scene* root = state.get_root_scene();
    Host* host = &state.host;
    // The call-back captures bare pointers, so the root scene and the host must outlive its
    // registration.
    host->set_on_error_callback([root, host] { error_handler(root, host); });
    return Method::define(mrb, methods);
}

bool Game_basic_mruby_common_game::init_start_menu(State& state) {
    // Adds to the class that init made the game object from; in Ruby an existing instance gains
    // methods added to its class later, so no new object is needed.
    return Method::define(state.get_mrb(), start_menu_methods);
}

// Callable from script code and from the error handler alike. The two values are copied into the
// job because the caller's own are gone by the time it runs, and a null root makes the call do
// nothing.
void Game_basic_mruby_common_game::queue_change(Game_basic_root_scene* root, const Json::Value& project,
                                                const Json::Value& argument) {
    if (root == nullptr) return;
    root->get_job_queue().add_job([root, project, argument] { change_scene(root, project, argument); });
}

// Runs as a job of the root scene. It first leaves the project and argument in the global data,
// then switches the scene, so the values are in place when the change begins.
void Game_basic_mruby_common_game::change_scene(Game_basic_root_scene* root, const Json::Value& next_project,
                                                const Json::Value& next_project_arg) {
    {
        Game_basic_global_data& global = root->get_global_data();
        std::lock_guard<system::Mutex> hold(global.mutex);
        // Anything other than an object is replaced by an empty one, because JsonCpp allows access
        // by member name on objects and null values only.
        if (!global.value.isObject()) global.value = Json::Value(Json::objectValue);
        global.value["next_project"] = next_project;
        // Written even when it is null, so an argument left by an earlier change cannot reach the
        // next project.
        global.value["next_project_arg"] = next_project_arg;
    }
    // The lock ended with the block above, so the scene change does not run with the global data's
    // mutex held by this function.
    root->change_subscene_from_name("game_play");
}

}  // namespace zlt::game_basic
