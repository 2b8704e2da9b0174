#pragma once
#include <mruby.h>

#include <string>
#include <vector>

#include "game_basic/network/game_basic_object_download.h"

struct RBasic;

namespace zlt::game_basic {

class Game_basic_mruby_common_state;
class Game_basic_root_scene;

// Project lists and thumbnails for system projects, behind three methods
// of ZoltaCommonGame: ask the service for a list, read a list's JSON text,
// and fetch chosen projects' thumbnails into the cache as textures.
// A thumbnail's file comes from the project's id alone (an integer 1 to
// 2147483647), so no list can steer it out of the thumbnail cache; an entry
// without a usable id is left out with a Warn line and nil in its place.
// Script thread, inside a method, but for load_cache_callback.
class Game_basic_mruby_common_project {
public:
    // Asks the service for the list `kind` (:new, :hot, or :my with the
    // stored login); the answer goes to `block` as an HTTP request's does.
    // Nothing for another kind.
    static void request_list(Game_basic_mruby_common_state& state, mrb_sym kind, RBasic* block);
    // A list's JSON text as script values; nil for an empty text, and for
    // one that does not parse (with a Warn line).
    static mrb_value parse_list(mrb_state* mrb, const std::string& json);
    // The thumbnails of projects[i] for each index i: their downloads are
    // queued and waited for by the game's loader, and each becomes a
    // texture; the texture names, nil where an entry was left out.
    static mrb_value load_thumbnails(Game_basic_mruby_common_state& state, mrb_value projects, mrb_value indexes);
    // Whether local mode can play the project `id` (as a list gives it):
    // its description is in the cache.
    static bool is_cached(const Game_basic_mruby_common_state& state, mrb_value id);

    // Main thread, from the root scene's queue of main-thread functions:
    // starts a loading phase and queues the downloads as one job.
    static void load_cache_callback(Game_basic_root_scene* root,
                                    const std::vector<Game_basic_object_download::Download_info>& list);
};

}  // namespace zlt::game_basic
