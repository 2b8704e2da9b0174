/*
 * Turns two shader texts into one linked program and logs the driver's messages when a step fails.
 * The texts come from the resource reader, pass through compile_shader one after the other, and
 * are then attached and linked. The calls need a current context, and the result is left in the
 * public program member, where 0 stands for no program.
 */
#include "renderer/open_gl_es_2_0/open_gl_es_2_0_shader_program.h"

#include <GLES2/gl2.h>

#include <vector>

#include "renderer/open_gl_es_2_0/open_gl_es_2_0_utility.h"
#include "system/logger.h"
#include "system/logger_utility.h"

namespace zlt::renderer {

namespace {

const char* const path = "renderer/open_gl_es_2_0/open_gl_es_2_0_shader_program";

void error(const std::string& text, int line) {
    system::Logger::log(system::Log_type::Error, system::Logger_utility::debug_message(text.c_str(), path, line));
}

// Shaders and programs have separate query calls, so is_program must match the kind of object. The
// driver's length counts the closing zero while written does not, so the text is cut to written,
// clamped to between 0 and length.
std::string info_log(GLuint object, bool is_program) {
    GLint length = 0;
    if (is_program) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return std::string();
    std::vector<char> text(static_cast<size_t>(length) + 1, 0);
    GLsizei written = 0;
    if (is_program) glGetProgramInfoLog(object, length, &written, text.data());
    else glGetShaderInfoLog(object, length, &written, text.data());
    if (written < 0) written = 0;
    if (written > length) written = length;
    return std::string(text.data(), static_cast<size_t>(written));
}

}  // namespace

uint32_t Open_gl_es_2_0_shader_program::compile_shader(const std::string& source, uint32_t type) {
    const GLuint shader = glCreateShader(type);
    if (shader == 0) {
        error("cannot create shader. ", __LINE__);
        return 0;
    }
    const GLchar* text = source.c_str();
    // With no length array given, the library reads the text up to its first zero byte.
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != 0) return shader;
    // The log must be read while the shader object still exists, straight after the status query.
    const std::string log = info_log(shader, false);
    if (!log.empty()) error("compile error: " + log + " ", __LINE__);
    return 0;
}

void Open_gl_es_2_0_shader_program::create_shader_from_resource_path(const system::Resource_reader& reader,
                                                                     const std::string& vertex_path,
                                                                     const std::string& fragment_path) {
    const std::string vertex_text = reader.read_string(vertex_path);
    const std::string fragment_text = reader.read_string(fragment_path);
    const GLuint vertex = compile_shader(vertex_text, GL_VERTEX_SHADER);
    if (vertex == 0) {
        error("cannot create vertex shader. ", __LINE__);
        return;
    }
    const GLuint fragment = compile_shader(fragment_text, GL_FRAGMENT_SHADER);
    if (fragment == 0) {
        // The vertex shader already compiled but no program will take it, so its object is deleted
        // here.
        glDeleteShader(vertex);
        error("cannot create fragment shader. ", __LINE__);
        return;
    }
    program = glCreateProgram();
    if (program == 0) {
        error("cannot create program. ", __LINE__);
        return;
    }
    glAttachShader(program, vertex);
    Open_gl_es_2_0_utility::check_error("glAttachShader", path, __LINE__);
    glAttachShader(program, fragment);
    Open_gl_es_2_0_utility::check_error("glAttachShader", path, __LINE__);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    // Linking reports failure through this status, not through a return value. The log is fetched
    // before glDeleteProgram, since the name means nothing afterwards, and the member goes back to
    // 0 so that tests such as the renderer's "program != 0" skip it.
    if (linked != GL_TRUE) {
        const std::string log = info_log(program, true);
        if (!log.empty()) error("link error: " + log + " ", __LINE__);
        glDeleteProgram(program);
        program = 0;
    }
}

}  // namespace zlt::renderer
