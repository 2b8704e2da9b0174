#pragma once

namespace zlt::renderer {

class Open_gl_es_2_0_utility {
public:
    // Logs every pending graphics-library error, naming the call just made
    // (or a "???" label) and the caller's header path and line.
    static void check_error(const char* operation, const char* file, int line);
};

}  // namespace zlt::renderer
