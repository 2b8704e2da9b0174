#pragma once
#include <string>

namespace zlt::game_escape {

// The words every local directory of the project player is built from, and
// the five directories of one place (the system resources, or one project)
// built from them: <own>/datas, <own>/codes, <materials>, <materials>/images,
// <materials>/sounds. base_path empty: relative to the working directory.
class Game_escape_directory_words {
public:
    void set_local_paths(const std::string& own, const std::string& materials) {
        local_datas_path = own + "/" + datas_path;
        local_codes_path = own + "/" + codes_path;
        local_materials_path = materials;
        local_images_path = materials + "/" + images_path;
        local_sounds_path = materials + "/" + sounds_path;
    }

    std::string local_datas_path;
    std::string local_codes_path;
    std::string local_materials_path;
    std::string local_images_path;
    std::string local_sounds_path;
    std::string base_path;
    std::string system_path = "system";
    std::string cache_path = "cache";
    std::string projects_path = "projects";
    std::string datas_path = "datas";
    std::string codes_path = "codes";
    std::string materials_path = "materials";
    std::string images_path = "images";
    std::string sounds_path = "sounds";
    std::string save_datas_path = "save_datas";
    std::string download_path = "download";
};

}  // namespace zlt::game_escape
