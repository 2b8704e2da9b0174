/*
 * Registers materials and codes in maps by name or key and by id. Each map holds its own copy of a
 * record, so a change made through the pointer from find_material_from_name() does not show in
 * materials_by_id.
 */
#include "game_basic/data/game_basic_object_resource_info.h"

namespace zlt::game_basic {

void Game_basic_object_resource_info::add_material(int id, const std::string& path, const std::string& name,
                                                   const std::string& filetype) {
    Material_info info;
    info.id = id;
    info.id_text = std::to_string(id);
    info.path = path;
    info.name = name;
    info.filetype = filetype;
    materials[name] = info;
    // Records that share an id share one slot: of several system materials with id 0, the last one
    // added stays.
    materials_by_id[id] = info;
}

void Game_basic_object_resource_info::add_code(int project_id, int code_id, const std::string& key,
                                               const std::string& code_name) {
    Code_info info;
    info.code_id = code_id;
    info.code_id_text = std::to_string(code_id);
    info.project_id = project_id;
    info.project_id_text = std::to_string(project_id);
    info.code_name = code_name;
    info.key = key;
    codes[key] = info;
    if (code_id > 0) codes_by_id[code_id] = info;
}

Game_basic_object_resource_info::Material_info* Game_basic_object_resource_info::find_material_from_name(
    const std::string& name) {
    auto found = materials.find(name);
    // The pointer stays valid while others are added; adding the same name again overwrites the
    // record in place.
    return found == materials.end() ? nullptr : &found->second;
}

}  // namespace zlt::game_basic
