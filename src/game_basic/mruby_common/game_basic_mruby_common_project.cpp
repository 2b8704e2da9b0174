/*
 * Fetches project lists and turns chosen projects' thumbnails into textures. A list request goes
 * out over HTTP and its answer goes to the script's block; parsing the text is a separate call.
 * For thumbnails, the script thread checks the chosen entries, queues their downloads for the main
 * thread and runs the game's loader twice, once for the files and once for the textures made from
 * them. Skipped entries keep their place throughout, so the resulting names line up with the
 * requested indexes.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_project.h"

#include <mruby.h>
#include <mruby/array.h>
#include <mruby/hash.h>
#include <mruby/string.h>
#include <mruby/variable.h>

#include <boost/bind/bind.hpp>

#include "game_basic/game_basic_json_utility.h"
#include "game_basic/game_basic_subscene_base_template.h"
#include "game_basic/mruby/game_basic_mruby_error.h"
#include "game_basic/mruby/game_basic_mruby_utility.h"
#include "game_basic/mruby_common/game_basic_mruby_common_http.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"
#include "game_basic/mruby_common/game_basic_mruby_common_support.h"
#include "game_basic/network/game_basic_object_login.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "network/http_client_base.h"
#include "renderer/texture_pool.h"
#include "system/logger.h"

namespace zlt::game_basic {

namespace {

using Support = Game_basic_mruby_common_support;
using Download_info = Game_basic_object_download::Download_info;
using Params = std::map<std::string, std::string>;
using State = Game_basic_mruby_common_state;
using system::Log_type;
using system::Logger;

const char* const thumbnail_fallback = "cache/thumbnail";
// The largest value of a 32-bit int, so the casts in project_id cannot change a number that passed
// the check.
const mrb_int largest_id = 2147483647;

// One requested thumbnail; id 0 when its entry was left out.
struct Thumb {
    // A zero id is what make_textures tests to put nil in the result.
    int id = 0;
    std::string path;
};

// The fallback also replaces a value that is present but not a string.
std::string global_text(const State& state, const char* key, const char* fallback) {
    const Json::Value value = Support::get_global(state, key);
    return value.isString() ? value.asString() : fallback;
}

// The address and parameters of a list kind; false for a kind with none.
bool list_request(mrb_state* mrb, const State& state, mrb_sym kind, std::string& url, Params& params) {
    const std::string base = global_text(state, "base_url", "");
    if (kind == mrb_intern_lit(mrb, "new") || kind == mrb_intern_lit(mrb, "my")) {
        url = base + "/api/projects.json";
    } else if (kind == mrb_intern_lit(mrb, "hot")) {
        url = base + "/api/projects/hot.json";
    } else {
        return false;
    }
    // :new and :my share one address; only the user id and token added below set them apart.
    if (kind != mrb_intern_lit(mrb, "my")) return true;
    auto* login = Support::find<Game_basic_object_login>(state, "request_project_list_json");
    Game_basic_object_login::Credentials credentials;
    // Without a login object the credentials keep their initial values, and both parameters are
    // still sent.
    if (login != nullptr) credentials = login->get_credentials();
    params["user_id"] = credentials.user_id;
    params["token"] = credentials.token;
    return true;
}

// An Integer, or a String of digits, from 1 to 2147483647; else 0.
int project_id(mrb_value value) {
    if (mrb_integer_p(value)) return mrb_integer(value) >= 1 && mrb_integer(value) <= largest_id
                                          ? static_cast<int>(mrb_integer(value)) : 0;
    // Ten characters is the length of 2147483647. Leading zeros count towards it: "0000000042"
    // gives 42, while the same number written with eleven digits gives 0.
    if (!mrb_string_p(value) || RSTRING_LEN(value) < 1 || RSTRING_LEN(value) > 10) return 0;
    mrb_int id = 0;
    for (mrb_int i = 0; i < RSTRING_LEN(value); ++i) {
        const char digit = RSTRING_PTR(value)[i];
        if (digit < '0' || digit > '9') return 0;
        id = id * 10 + (digit - '0');
    }
    // Ten digits can still exceed the range, so "2147483648" passes the loop and becomes 0 here.
    return id >= 1 && id <= largest_id ? static_cast<int>(id) : 0;
}

// The position is the place within the indexes argument, not the index value found there.
void warn_skipped(mrb_int position, const char* reason) {
    Logger::log(Log_type::Warn, "load_project_thumb_cache: indexes[" + std::to_string(position) + "] skipped: " +
                                    reason + ".");
}

// The entry an index names (Ruby's indexing: negative from the end); nil when none.
mrb_value entry_at(mrb_value projects, mrb_value index) {
    if (!mrb_integer_p(index)) return mrb_nil_value();
    mrb_int at = mrb_integer(index);
    // With 5 projects, -1 becomes 4 and -5 becomes 0, while -6 becomes -1 and is turned away by
    // the next test.
    if (at < 0) at += RARRAY_LEN(projects);
    if (at < 0 || at >= RARRAY_LEN(projects)) return mrb_nil_value();
    return mrb_ary_entry(projects, at);
}

// The thumbnail one index asks for; its download, when the entry names one, joins `downloads`.
Thumb choose_thumb(mrb_state* mrb, const std::string& base, mrb_value projects, mrb_value index, mrb_int position,
                   std::vector<Download_info>& downloads) {
    // Ends in one of three ways: id 0 for a skipped entry, id and path without a download, or id
    // and path with one download appended.
    Thumb thumb;
    mrb_value entry = entry_at(projects, index);
    if (!mrb_hash_p(entry)) {
        warn_skipped(position, mrb_nil_p(entry) ? "no project entry at that index" : "the entry is not a Hash");
        return thumb;
    }
    thumb.id = project_id(mrb_hash_get(mrb, entry, mrb_str_new_lit(mrb, "id")));
    if (thumb.id == 0) {
        warn_skipped(position, "its \"id\" is not an integer from 1 to 2147483647");
        return thumb;
    }
    const std::string id = std::to_string(thumb.id);
    thumb.path = Game_basic_mruby_utility::get_local_path(thumb.id, base, "thumb_") + "/thumb_" + id + ".png";
    mrb_value source = mrb_hash_get(mrb, entry, mrb_str_new_lit(mrb, "thumb"));
    // The id and path are already set, so the project still gets a texture from that path, which
    // may hold a file fetched earlier.
    if (mrb_nil_p(source)) {
        Logger::log(Log_type::Warn, "load_project_thumb_cache: project " + id + " has no \"thumb\"; nothing is downloaded.");
        return thumb;
    }
    Download_info download;
    download.from_web = 1;
    download.local_path = thumb.path;
    download.source = Support::to_text(mrb, source);
    downloads.push_back(download);
    return thumb;
}

std::vector<Thumb> choose_thumbs(mrb_state* mrb, const State& state, mrb_value projects, mrb_value indexes,
                                 std::vector<Download_info>& downloads) {
    const std::string base = global_text(state, "thumbnail_base", thumbnail_fallback);
    std::vector<Thumb> thumbs;
    // Each round creates temporary Ruby strings. Restoring the arena after each one keeps a long
    // list from piling them up, and nothing is lost because the results are held in C++ strings.
    const int arena = mrb_gc_arena_save(mrb);
    for (mrb_int i = 0; i < RARRAY_LEN(indexes); ++i) {
        // One Thumb is added per index even when the entry is skipped, which keeps the positions
        // aligned with indexes.
        thumbs.push_back(choose_thumb(mrb, base, projects, mrb_ary_ref(mrb, indexes, i), i, downloads));
        mrb_gc_arena_restore(mrb, arena);
    }
    return thumbs;
}

// The game's loader runs one load, which waits while frames go on until
// the loading phase it started is over.
void run_load(mrb_state* mrb, State& state) {
    mrb_value loader = Game_basic_mruby_common_support::game_variable(state, "@loader");
    if (mrb_nil_p(loader)) throw Game_basic_mruby_error("load_project_thumb_cache: the game has no loader.");
    // The loader sends its command only when something was added since the last load. Setting the
    // flag here makes this load count as having work.
    state.loader_work_pending = 1;
    mrb_funcall(mrb, loader, "load", 0);
}

// One texture per thumbnail, backed by its file; the names, nil where an entry was left out.
mrb_value make_textures(mrb_state* mrb, const State& state, const std::vector<Thumb>& thumbs) {
    renderer::Texture_pool* pool = state.get_root_scene()->get_texture_pool();
    mrb_value names = mrb_ary_new_capa(mrb, static_cast<mrb_int>(thumbs.size()));
    for (const Thumb& thumb : thumbs) {
        // For a list of 3 projects, indexes [0, 9] give the first project's texture name followed
        // by nil.
        if (thumb.id == 0) {
            mrb_ary_push(mrb, names, mrb_nil_value());
            continue;
        }
        const std::string name = "zolta_project_thumbnail_" + std::to_string(thumb.id);
        Logger::log(Log_type::Info, "add thumb texture " + name + ", " + thumb.path);
        if (pool != nullptr) pool->create_standard_local_file_image(name, thumb.path);
        mrb_ary_push(mrb, names, mrb_symbol_value(mrb_intern(mrb, name.data(), name.size())));
    }
    return names;
}

}  // namespace

void Game_basic_mruby_common_project::request_list(State& state, mrb_sym kind, RBasic* block) {
    std::string url;
    Params params;
    // For an unknown kind no request is sent and the block is not called.
    if (!list_request(state.get_mrb(), state, kind, url, params)) return;
    Game_basic_mruby_common_http::send(state, url, network::HTTP_method_type::GET, params, block);
    // The token is wiped from this map once the request has been handed over. The count comes
    // first because params["token"] would insert an empty entry for the other kinds.
    if (params.count("token") != 0) network::HTTP_client_base::wipe(params["token"]);
}

mrb_value Game_basic_mruby_common_project::parse_list(mrb_state* mrb, const std::string& json) {
    Json::Value value;
    if (json.empty()) return mrb_nil_value();
    if (!Game_basic_json_utility::parse(json, value)) {
        Logger::log(Log_type::Warn, "project list json parse failed");
        return mrb_nil_value();
    }
    return Game_basic_mruby_utility::convert_from_json_object_internal(mrb, value, mrb_ary_new(mrb));
}

mrb_value Game_basic_mruby_common_project::load_thumbnails(State& state, mrb_value projects, mrb_value indexes) {
    mrb_state* mrb = state.get_mrb();
    std::vector<Download_info> downloads;
    const std::vector<Thumb> thumbs = choose_thumbs(mrb, state, projects, indexes, downloads);
    Game_basic_root_scene* root = state.get_root_scene();
    // The bind stores its own copy of the download list, so the job does not depend on this
    // function's local vector.
    root->get_job_queue().add_job(
        boost::bind(&Game_basic_mruby_common_project::load_cache_callback, root, downloads));
    // Waits for the downloads, so that the files are there before textures are made from them.
    run_load(mrb, state);
    mrb_value names = make_textures(mrb, state, thumbs);
    // The textures were created after the first load, so a second one is needed to wait for their
    // images.
    run_load(mrb, state);
    return names;
}

bool Game_basic_mruby_common_project::is_cached(const State& state, mrb_value id) {
    // Uses the same check as the thumbnails, so an id given as a String of digits works here as
    // well, and an unusable one reads as not cached.
    const int project = project_id(id);
    Game_basic_subscene_base* subscene = state.get_root_scene()->get_basic_subscene();
    return project != 0 && subscene != nullptr && subscene->is_project_cached(project);
}

void Game_basic_mruby_common_project::load_cache_callback(Game_basic_root_scene* root,
                                                          const std::vector<Download_info>& list) {
    // Comes before the lookup, so the loading phase that run_load waits for is started even when
    // there is no download object.
    root->restore_only_need();
    // The cast is unchecked and relies on the object under the default name being a download
    // object.
    auto* download = static_cast<Game_basic_object_download*>(root->find_object(Game_basic_object_download::get_default_name()));
    if (download == nullptr) {
        Logger::log(Log_type::Warn, "load_project_thumb_cache: the game has no \"download\" object; nothing is downloaded.");
        return;
    }
    download->add_download_job(list);
}

}  // namespace zlt::game_basic
