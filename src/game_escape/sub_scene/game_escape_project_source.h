#pragma once
#include <json/json.h>

#include <cstdint>
#include <string>

#include "game_basic/network/game_basic_object_download.h"

namespace zlt::game_escape {

struct Game_escape_project_data;

// Where a project comes from: the service, through the cache, or the
// player's own resources. Chosen once, when the project is added; the
// loading steps ask it instead of asking which it is. Both kinds hold no
// state of their own: they answer from the project's record.
class Game_escape_project_source {
public:
    using Download_info = game_basic::Game_basic_object_download::Download_info;
    using Job_handle = game_basic::Game_basic_object_download::Job_handle;
    using Project = Game_escape_project_data;

    // One material of the description as it is fetched and registered.
    struct Material {
        // False: its file type could not end a file name; it is skipped.
        bool usable = false;
        int32_t id = 0;
        Download_info download;
        // Its name in the resource tables, and its file type.
        std::string key;
        std::string type;
    };

    virtual ~Game_escape_project_source() = default;

    // The service's (from_web) or the resources' source.
    static const Game_escape_project_source& of(bool from_web);

    // The description's local file, and its download (login parameters
    // are the caller's, when sends_login).
    virtual std::string description_path(const Project& project) const = 0;
    virtual Download_info description_download(const Project& project) const = 0;
    virtual bool sends_login() const = 0;
    // The description key whose value has the wrong type for this source, "" when none.
    virtual std::string broken_key(const Json::Value& description) const = 0;

    // A code entry of "codes": its local file and its download.
    virtual std::string code_path(const Project& project, const Json::Value& code) const = 0;
    virtual Download_info code_download(const Project& project, const Json::Value& code) const = 0;
    // A code file's text as the name and source the interpreter gets;
    // false for a file of the wrong form.
    virtual bool read_code(const Json::Value& code, const std::string& text, std::string& name,
                           std::string& source) const = 0;
    // The id a code is registered with.
    virtual int32_t code_id(const Json::Value& code) const = 0;
    // What its codes' keys start with ("<key> :<name>"), and the project id
    // of the resource tables.
    virtual std::string code_key(const Project& project) const = 0;
    virtual int32_t table_id(const Project& project) const = 0;

    virtual Material material(const Project& project, const Json::Value& entry) const = 0;

    // Why a failed download job failed, for the user; "" when unknown.
    // `settings_problem`: why the settings name no service, if they do not.
    virtual std::string download_failure(const Job_handle& job, const std::string& settings_problem) const = 0;
};

}  // namespace zlt::game_escape
