/*
 * Answers, for one project, where its files lie locally, where they are fetched from, and how they
 * are read and keyed. Two implementations stand behind one interface: one works with numeric ids
 * and service URLs, the other with file names among the packaged resources. Neither keeps state;
 * everything comes from the project and the JSON entry passed in. Entries are read without a
 * second type check, so broken_key must have accepted the description before its codes and
 * materials are asked for.
 */
#include "game_escape/sub_scene/game_escape_project_source.h"

#include "game_basic/mruby/game_basic_mruby_utility.h"
#include "game_escape/sub_scene/game_escape_project_data.h"
#include "game_escape/sub_scene/game_escape_project_json.h"

namespace zlt::game_escape {

namespace {

using Content_kind = game_basic::Game_basic_object_download::Content_kind;
using Source = Game_escape_project_source;

// The entry must be an object. An id that get_id refuses leaves 0, which would lead to the path
// and URL of id 0.
int32_t id_of(const Json::Value& entry) {
    int32_t id = 0;
    Game_escape_project_json::get_id(entry["id"], 0, id);
    return id;
}

// A numbered file in a directory of its own, below one directory per ten thousand ids.
std::string numbered_path(int32_t id, const std::string& root, const std::string& kind) {
    // `kind` is used twice, for the directory and for the file's prefix: id 12 with "code_" ends
    // in "/code_12". The caller adds the extension.
    return game_basic::Game_basic_mruby_utility::get_local_path(id, root, kind) + "/" + kind + std::to_string(id);
}

// A project on the service: numbered entries fetched into the cache (or,
// in local mode, taken from it by the download object).
class Service_source : public Source {
public:
    std::string description_path(const Project& p) const override {
        return p.local_datas_path + "/" + p.id_string + ".json";
    }
    Download_info description_download(const Project& p) const override {
        Download_info info;
        info.local_path = description_path(p);
        info.from_web = 1;
        // With the default words, project "12" is asked for at <base_url>/api/projects/12.json,
        // and its code 7 at <base_url>/api/projects/12/codes/7.json.
        info.source = p.base_url + "/" + p.api_projects_path + "/" + p.id_string + ".json";
        info.kind = Content_kind::json;
        return info;
    }
    bool sends_login() const override { return true; }
    std::string broken_key(const Json::Value& description) const override {
        return Game_escape_project_json::find_broken_key(description, true);
    }
    std::string code_path(const Project& p, const Json::Value& code) const override {
        return numbered_path(id_of(code), p.local_codes_path, "code_") + ".json";
    }
    Download_info code_download(const Project& p, const Json::Value& code) const override {
        Download_info info;
        // Taken from code_path, so that the file the download writes is the one looked for when
        // the code is read.
        info.local_path = code_path(p, code);
        info.from_web = 1;
        info.source = p.base_url + "/" + p.api_projects_path + "/" + p.id_string + "/" + p.api_codes_path + "/" +
                      std::to_string(id_of(code)) + ".json";
        info.kind = Content_kind::json;
        return info;
    }
    bool read_code(const Json::Value&, const std::string& text, std::string& name,
                   std::string& source) const override {
        // The name comes from the downloaded file itself; the description's entry is not
        // consulted, as it is only checked for an id.
        return Game_escape_project_json::read_code_file(text, name, source);
    }
    int32_t code_id(const Json::Value& code) const override { return id_of(code); }
    std::string code_key(const Project& p) const override { return p.id_string; }
    int32_t table_id(const Project& p) const override { return p.id; }
    Material material(const Project& p, const Json::Value& entry) const override {
        Material material;
        material.type = entry["filetype"].asString();
        // The type ends the file's name: nothing may lead it elsewhere.
        material.usable = Game_escape_project_json::is_file_type(material.type);
        // Returns with the id, download and key not filled in, so `usable` has to be tested before
        // any of them is used.
        if (!material.usable) return material;
        material.id = id_of(entry);
        material.download.from_web = 1;
        material.download.local_path = numbered_path(material.id, p.local_images_path, "material_") + "." +
                                       material.type;
        material.download.source = entry["image_url"].asString();
        material.download.kind = Content_kind::image;
        // The project's id in front keeps equal names in two projects apart: "hero" in project 12
        // gets the key "12:hero".
        material.key = p.id_string + ":" + entry["name"].asString();
        return material;
    }
    std::string download_failure(const Job_handle& job, const std::string& settings_problem) const override {
        // Without a service to ask, the settings are the cause, not the service.
        if (!settings_problem.empty()) return settings_problem;
        // Without a job the status is -1, which passes both status tests below, and the empty text
        // is returned. A positive status is reported as the HTTP answer and 0 as no answer; only a
        // negative one lets the cut count decide.
        const int32_t status = job ? job->first_status.load() : -1;
        if (status > 0) return "The service answered with HTTP status " + std::to_string(status) + ".";
        if (status == 0) return "No answer from the service: it cannot be reached.";
        if (job && job->cut_count.load() != 0) return "The service's answer was cut short.";
        // No cause was found here; the empty text tells the caller so.
        return "";
    }
};

// A project among the player's resources (the start menu): file names,
// copied out of the packaged resources.
class Resource_source : public Source {
public:
    std::string description_path(const Project& p) const override { return p.local_datas_path + "/game_init.txt"; }
    Download_info description_download(const Project& p) const override {
        Download_info info;
        info.local_path = description_path(p);
        // The source is built from the plain word datas_path, not from local_datas_path, which
        // names the copy's place. from_web and kind keep the defaults of Download_info.
        info.source = packaged(p, p.datas_path, "game_init.txt");
        return info;
    }
    bool sends_login() const override { return false; }
    std::string broken_key(const Json::Value& description) const override {
        return Game_escape_project_json::find_broken_key(description, false);
    }
    std::string code_path(const Project& p, const Json::Value& code) const override {
        // The entry is the file name itself and is appended as it stands; find_broken_key has
        // checked only that it is a string.
        return p.local_codes_path + "/" + code.asString();
    }
    Download_info code_download(const Project& p, const Json::Value& code) const override {
        Download_info info;
        info.local_path = code_path(p, code);
        info.source = packaged(p, p.codes_path, code.asString());
        return info;
    }
    bool read_code(const Json::Value& code, const std::string& text, std::string& name,
                   std::string& source) const override {
        // A packaged code file is plain source without a JSON wrapper, so the name has to come
        // from the entry, and the reading cannot fail.
        name = code.asString();
        source = text;
        return true;
    }
    // Packaged codes have no number, so they all share 0; code_key tells the projects apart by
    // name.
    int32_t code_id(const Json::Value&) const override { return 0; }
    std::string code_key(const Project& p) const override { return p.name; }
    int32_t table_id(const Project&) const override { return 0; }
    Material material(const Project& p, const Json::Value& entry) const override {
        Material material;
        const std::string file = entry.asString();
        // Usable whatever the extension: a file without a dot just has an empty type. Unlike in
        // the service's case, the type is not used to build the path, which takes the whole file
        // name.
        material.usable = true;
        material.type = Game_escape_project_json::get_file_type(file);
        material.download.local_path = p.local_materials_path + "/" + file;
        material.download.source = packaged(p, p.materials_path, file);
        material.key = p.name + ":" + file;
        return material;
    }
    std::string download_failure(const Job_handle&, const std::string&) const override {
        return "It is not among the player's resources.";
    }

private:
    static std::string packaged(const Project& p, const std::string& directory, const std::string& file) {
        // With the default words, "game_init.txt" of a project named "menu" is
        // system/projects/menu/datas/game_init.txt.
        return p.system_path + "/" + p.projects_path + "/" + p.name + "/" + directory + "/" + file;
    }
};

}  // namespace

const Game_escape_project_source& Game_escape_project_source::of(bool from_web) {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and all projects of a kind can share one object.
    static const Service_source service;
    static const Resource_source resources;
    if (from_web) return service;
    return resources;
}

}  // namespace zlt::game_escape
