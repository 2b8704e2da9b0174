#include "renderer/open_gl_es_2_0/open_gl_es_2_0_utility.h"

#include <GLES2/gl2.h>

#include <cstdio>
#include <string>

#include "system/logger.h"

namespace zlt::renderer {

void Open_gl_es_2_0_utility::check_error(const char* operation, const char* file, int line) {
    // Without a current context glGetError can keep answering an error;
    // the library keeps one flag per error kind, so a few reads drain it.
    for (int i = 0; i < 32; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) return;
        char code[16];
        std::snprintf(code, sizeof(code), "%x", static_cast<unsigned>(error));
        std::string text = "after ";
        text += operation != nullptr ? operation : "";
        text += " glError (0x";
        text += code;
        text += "). ";
        text += " file:";
        text += file != nullptr ? file : "";
        text += ", line:";
        text += std::to_string(line);
        text += ".";
        system::Logger::log(system::Log_type::Error, text);
    }
}

}  // namespace zlt::renderer
