#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "game_basic/game_basic_object_base_template.h"

namespace zlt::game_basic {

// The current game's materials (images) and code files, filled by the
// project player while it registers a project and read by the script side.
// Passive: no worker, no lock, no per-frame work.
class Game_basic_object_resource_info : public Game_basic_object_base {
public:
    struct Material_info {
        int32_t id = 0;  // 0 for system materials
        std::string id_text;
        std::string path;
        std::string name;  // "<project key>:<name>" or "system:<name>"
        std::string filetype;
    };

    struct Code_info {
        int32_t code_id = 0;  // 0 for codes of system projects
        std::string code_id_text;
        int32_t project_id = 0;
        std::string project_id_text;
        std::string code_name;
        std::string key;  // "<project key> :<code name>"
    };

    std::map<std::string, Material_info> materials;
    std::map<int32_t, Material_info> materials_by_id;
    std::map<std::string, Code_info> codes;
    std::map<int32_t, Code_info> codes_by_id;

    static const char* get_default_name() { return "resource_info"; }

    bool init() override { return true; }
    void step() override {}

    // Replaces a record under the same name and under the same id.
    void add_material(int id, const std::string& path, const std::string& name, const std::string& filetype);
    // Codes with an id of 0 or below are kept by key only.
    void add_code(int project_id, int code_id, const std::string& key, const std::string& code_name);
    // Null when no material has that name; never inserts.
    Material_info* find_material_from_name(const std::string& name);
};

}  // namespace zlt::game_basic
