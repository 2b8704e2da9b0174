#include "game_basic/mruby_common/game_basic_mruby_common_loader.h"

#include <mruby.h>
#include <mruby/array.h>
#include <mruby/hash.h>
#include <mruby/variable.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game_basic/data/game_basic_object_data.h"
#include "game_basic/data/game_basic_object_resource_info.h"
#include "game_basic/mruby/game_basic_mruby_error.h"
#include "game_basic/mruby/game_basic_mruby_memory_error.h"
#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby/game_basic_mruby_save_text.h"
#include "game_basic/mruby/game_basic_object_mruby.h"
#include "game_basic/mruby_common/game_basic_mruby_common_game_file.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_mruby_common_support.h"
#include "game_basic/scene/game_basic_command_loader.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "renderer/texture_loader_standard_image.h"
#include "renderer/texture_pool.h"
#include "system/logger.h"
#include "system/memory_charge.h"

namespace zlt::game_basic {

namespace {

using Data = Game_basic_object_data::Data;
using Host = Game_basic_object_mruby;
using Loader = Game_basic_mruby_common_loader;
using Material_info = Game_basic_object_resource_info::Material_info;
using Method = Game_basic_mruby_method;
using State = Game_basic_mruby_common_state;
using Support = Game_basic_mruby_common_support;
using system::Log_type;
using system::Logger;

// The formats the texture loader decodes.
bool is_image_type(std::string type) {
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type == "png" || type == "jpg" || type == "jpeg" || type == "tga";
}

// By key, by id or by the calling project's name; `key` is the last key tried.
const Material_info* find_material(mrb_state* mrb, Game_basic_object_resource_info& resources, mrb_value material,
                                   std::string& key) {
    if (mrb_hash_p(material)) {
        mrb_value system = mrb_hash_get(mrb, material, Support::symbol(mrb, "system"));
        if (!mrb_test(system)) return nullptr;
        key = "system:" + Support::string_form(mrb, system);
        return resources.find_material_from_name(key);
    }
    if (mrb_integer_p(material)) {
        key = std::to_string(mrb_integer(material));
        if (!Support::fits_int(mrb_integer(material))) return nullptr;
        auto found = resources.materials_by_id.find(static_cast<int32_t>(mrb_integer(material)));
        return found != resources.materials_by_id.end() ? &found->second : nullptr;
    }
    key = Support::project_key(mrb, false) + ":" + Support::string_form(mrb, material);
    return resources.find_material_from_name(key);
}

// Then, but for an id, among the system resources.
const Material_info* lookup_material(mrb_state* mrb, Game_basic_object_resource_info& resources,
                                     mrb_value material, std::string& key) {
    const Material_info* found = find_material(mrb, resources, material, key);
    if (found != nullptr || mrb_integer_p(material)) return found;
    key = "system:" + Support::string_form(mrb, material);
    return resources.find_material_from_name(key);
}

// A project id (1 to 2147483647) under :id of a Hash.
bool library_id(mrb_state* mrb, mrb_value parameters, int& id) {
    mrb_value value =
        mrb_hash_p(parameters) ? mrb_hash_get(mrb, parameters, Support::symbol(mrb, "id")) : mrb_nil_value();
    if (!mrb_integer_p(value) || mrb_integer(value) < 1 || mrb_integer(value) > INT32_MAX) return false;
    id = static_cast<int>(mrb_integer(value));
    return true;
}

// The pool reads the image when the loader command restores what needs it;
// the texture's entry counts against the game's memory budget from here on.
void add_texture(State& state, const std::string& name, const Material_info& material) {
    if (!is_image_type(material.filetype)) return;
    Logger::log(Log_type::Info, "loader_add_internal " + name + ", " + material.path);
    renderer::Texture_pool* pool = state.get_root_scene()->get_texture_pool();
    if (pool == nullptr) return;
    system::Memory_charge entry(state.host.get_memory_budget());
    if (!entry.set(renderer::Texture_loader_standard_image::entry_bytes(name, material.path)))
        throw Game_basic_mruby_memory_error("loader add: one more texture", *entry.get_budget());
    if (pool->create_standard_local_file_image(name, material.path, std::move(entry)))
        state.loader_textures.push_back(name);
}

// The textures added since the last wait whose pixels the budget refused
// end the wait in NoMemoryError naming them.
void check_refused_textures(State& state) {
    std::vector<std::string> names;
    names.swap(state.loader_textures);
    renderer::Texture_pool* pool = state.get_root_scene()->get_texture_pool();
    std::string refused;
    for (const std::string& name : names) {
        renderer::Texture_pool::Texture_pointer texture = pool != nullptr ? pool->get_texture(name) : nullptr;
        renderer::Texture_loader_base* loader = texture ? texture->get_loader() : nullptr;
        if (loader == nullptr || !loader->pixels_refused()) continue;
        refused += (refused.empty() ? "" : ", ") + name;
    }
    if (!refused.empty())
        throw Game_basic_mruby_memory_error("loader load: the images of " + refused, *state.host.get_memory_budget());
}

void add_library_project(Game_basic_root_scene* root, int id) {
    if (Game_basic_subscene_base* subscene = root->get_basic_subscene()) subscene->add_project("", id, 1, 0);
}

bool project_loading(Game_basic_root_scene* root) {
    Game_basic_subscene_base* subscene = root->get_basic_subscene();
    return subscene != nullptr && subscene->is_project_loading();
}

// Everything the load handed over is done. The command first: once it has
// run, a loading phase has started, and ready stays down until it ends.
bool work_done(Game_basic_root_scene* root, const std::shared_ptr<Game_basic_command_loader>& command) {
    return command.use_count() == 1 && root->is_ready() && root->get_worker().is_idle() &&
           root->get_job_queue().size() == 0 && !project_loading(root);
}

// {success: true}, or {message: failure, success: false}.
mrb_value result_of(mrb_state* mrb, const std::string& failure) {
    mrb_value result = mrb_hash_new(mrb);
    if (!failure.empty()) mrb_hash_set(mrb, result, Support::symbol(mrb, "message"), Support::string(mrb, failure));
    mrb_hash_set(mrb, result, Support::symbol(mrb, "success"), mrb_bool_value(failure.empty()));
    return result;
}

// One entry's outcome under its data name; a failure already stored in this
// round is not masked by a later success in the same slot.
void store_result(mrb_state* mrb, mrb_value results, const std::string& data_name, const std::string& message,
                  std::set<std::string>& failed) {
    if (message.empty() && failed.count(data_name) != 0) return;
    if (!message.empty()) failed.insert(data_name);
    mrb_hash_set(mrb, results, Support::symbol(mrb, data_name), result_of(mrb, message));
}

// The results of the save-data entries: values in @loaded_data, outcomes
// in @loaded_data_result.
void convert_data(State& state) {
    mrb_state* mrb = state.get_mrb();
    if (state.host.is_stopping() || state.game_value == nullptr) return;
    mrb_value game = mrb_obj_value(state.game_value);
    mrb_value loaded = mrb_iv_get(mrb, game, mrb_intern_lit(mrb, "@loaded_data"));
    mrb_value results = mrb_iv_get(mrb, game, mrb_intern_lit(mrb, "@loaded_data_result"));
    std::set<std::string> failed;
    auto* data = state.get_root_scene()->get_default_object<Game_basic_object_data>();
    data->for_each_entry([&](const Data& entry) {
        const int arena = mrb_gc_arena_save(mrb);
        mrb_value value = mrb_nil_value();
        // Straight from the text: no copy of the value between it and the script's.
        const bool parsed = entry.is_save == 0 && !entry.text.empty() &&
                            Game_basic_mruby_save_text::decode(mrb, entry.text.data(), entry.text.size(), value);
        if (parsed && mrb_hash_p(loaded)) mrb_hash_set(mrb, loaded, Support::symbol(mrb, entry.data_name), value);
        // A file that was read but holds no value (damaged, emptied) is no
        // good save: the game must be able to tell.
        const bool undecodable = entry.is_save == 0 && entry.done != 0 && entry.message.empty() && !parsed;
        if (mrb_hash_p(results))
            store_result(mrb, results, entry.data_name,
                         undecodable ? "cannot decode file. " + entry.name : entry.message, failed);
        mrb_gc_arena_restore(mrb, arena);
    });
}

// Each library added since the last finished wait that failed goes into
// @loaded_data_result under its project name (:project_<id>) as a failed
// data entry does: {message: why, success: false}.
void report_libraries(State& state) {
    std::vector<int> done;
    done.swap(state.loader_libraries);
    mrb_state* mrb = state.get_mrb();
    Game_basic_subscene_base* subscene = state.get_root_scene()->get_basic_subscene();
    if (state.game_value == nullptr || subscene == nullptr) return;
    mrb_value results = mrb_iv_get(mrb, mrb_obj_value(state.game_value), mrb_intern_lit(mrb, "@loaded_data_result"));
    if (!mrb_hash_p(results)) return;
    for (int id : done) {
        const int arena = mrb_gc_arena_save(mrb);
        const std::string name = "project_" + std::to_string(id);
        const std::string failure = subscene->get_project_failure(name);
        if (!failure.empty()) mrb_hash_set(mrb, results, Support::symbol(mrb, name), result_of(mrb, failure));
        mrb_gc_arena_restore(mrb, arena);
    }
}

// ---- methods ----

mrb_value loader_add(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_sym name = 0;
    mrb_value material = mrb_nil_value();
    mrb_get_args(mrb, "no", &name, &material);
    Game_basic_root_scene* root = state->get_root_scene();
    auto* resources = root->get_default_object<Game_basic_object_resource_info>();
    state->loader_work_pending = 1;
    std::string key;
    const Material_info* found = lookup_material(mrb, *resources, material, key);
    if (found == nullptr)
        Logger::log(Log_type::Error, "error! unkown material " + Game_basic_object_data::shown(key));
    else
        add_texture(*state, Support::symbol_name(mrb, name), *found);
    return self;
}

mrb_value loader_load(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    Loader::load(*state);
    return self;
}

mrb_value loader_add_library(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_value parameters = mrb_nil_value();
    mrb_get_args(mrb, "|o", &parameters);
    if (state->add_library_allowed == 0) throw Game_basic_mruby_error("cannot call add_library here.");
    state->loader_work_pending = 1;
    int project = 0;
    if (!library_id(mrb, parameters, project)) {
        Logger::log(Log_type::Error, "loader.add_library illigal input. " +
                                         Game_basic_object_data::shown(Support::string_form(mrb, parameters)));
        return self;
    }
    state->host.add_load_code(std::to_string(project) + " :lib.rb");
    state->loader_libraries.push_back(project);
    Game_basic_root_scene* root = state->get_root_scene();
    root->get_job_queue().add_job([root, project] { add_library_project(root, project); });
    return self;
}

mrb_value save_data(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_value file = mrb_nil_value();
    mrb_value value = mrb_nil_value();
    mrb_value options = mrb_nil_value();
    mrb_get_args(mrb, "So|o", &file, &value, &options);
    Game_basic_mruby_common_game_file::save(*state, Support::text(file), value, options);
    return self;
}

mrb_value load_data(mrb_state* mrb, mrb_value self) {
    State* state = State::of(mrb);
    if (state == nullptr) return mrb_nil_value();
    mrb_sym data_name = 0;
    mrb_value file = mrb_nil_value();
    mrb_value options = mrb_nil_value();
    mrb_get_args(mrb, "nS|o", &data_name, &file, &options);
    Game_basic_mruby_common_game_file::load(*state, data_name, Support::text(file), options);
    return self;
}

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Thread script = Method::Thread::script;

const Method methods[] = {
    Method::row<loader_add>("ZoltaCommonLoader", "add", instance, MRB_ARGS_REQ(2), script),
    Method::row<loader_add>("Object", "loader_add", instance, MRB_ARGS_REQ(2), script),
    Method::row<loader_load>("ZoltaCommonLoader", "load", instance, MRB_ARGS_ANY(), script),
    Method::row<loader_load>("Object", "loader_load", instance, MRB_ARGS_ANY(), script),
    Method::row<loader_add_library>("ZoltaCommonLoader", "add_library", instance, MRB_ARGS_OPT(1), script),
    Method::row<save_data>("ZoltaCommonLoader", "save_data", instance, MRB_ARGS_REQ(2) | MRB_ARGS_OPT(1), script),
    Method::row<load_data>("ZoltaCommonLoader", "load_data", instance, MRB_ARGS_REQ(2) | MRB_ARGS_OPT(1), script),
};

}  // namespace

bool Game_basic_mruby_common_loader::init(State& state) {
    mrb_state* mrb = state.get_mrb();
    mrb_value game = Support::table_get(state, "game_value");
    if (mrb_nil_p(game)) return false;
    mrb_value loader = mrb_obj_new(mrb, mrb_class_get(mrb, "ZoltaCommonLoader"), 0, nullptr);
    state.loader_value = Support::keep_for_life(mrb, loader);
    mrb_iv_set(mrb, game, mrb_intern_lit(mrb, "@loader"), loader);
    return Method::define(mrb, methods);
}

void Game_basic_mruby_common_loader::load(State& state) {
    Host* host = &state.host;
    if (host->is_stopping()) return;
    Game_basic_root_scene* root = host->root_scene;
    const bool has_work = state.loader_work_pending != 0;
    const bool outermost = state.loads_waiting == 0;
    // Inside another load's wait with nothing of its own: that load's jobs
    // may still be handing results to the entries, and it converts them and
    // runs the codes itself once they are done.
    if (!outermost && !has_work) return;
    // Where frames may not nest the wait throws: find out before anything
    // is handed over, so no save-data job ever runs outside a wait.
    if (has_work) host->wait_frames([] { return true; });
    root->get_default_object<Game_basic_object_data>()->queue_jobs(root->get_worker());
    if (has_work) {
        auto command = std::make_shared<Game_basic_command_loader>();
        state.loader_work_pending = 0;
        // Behind the libraries' add_project on the main thread's queue: a
        // pass that ran before one was added would leave it unloaded for good.
        root->get_job_queue().add_job([root, command] { root->add_to_command_queue(command); });
        state.loading_phase_open = 1;
        ++state.loads_waiting;
        host->wait_frames([root, &command] { return work_done(root, command); });
        --state.loads_waiting;
        // Stopped: the save-data jobs may still run; nothing more is read.
        if (host->is_stopping()) return;
        if (outermost) {
            host->compile_immediately();
            state.loading_phase_open = 0;
        }
    }
    convert_data(state);
    if (has_work) report_libraries(state);
    if (outermost) host->process_codes_on_load();
    if (has_work) check_refused_textures(state);
}

}  // namespace zlt::game_basic
