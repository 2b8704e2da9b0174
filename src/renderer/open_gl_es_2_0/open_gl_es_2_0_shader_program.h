#pragma once
#include <cstdint>
#include <string>

#include "system/resource_reader.h"

namespace zlt::renderer {

// Compiles and links one program; holds its name (0 when none).
class Open_gl_es_2_0_shader_program {
public:
    // The shader object's name, 0 on failure.
    uint32_t compile_shader(const std::string& source, uint32_t type);
    // Reads both texts, compiles and links. A failed link leaves 0; a failed
    // compile leaves the name as it was.
    void create_shader_from_resource_path(const system::Resource_reader& reader, const std::string& vertex_path,
                                          const std::string& fragment_path);

    uint32_t program = 0;
};

}  // namespace zlt::renderer
