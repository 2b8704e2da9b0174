#pragma once
#include <string>

namespace zlt::font {

// UTF-8 to code points and back. Fonts are asked for code points, never for
// UTF-16 units, so characters beyond the first plane are one character.
class Code_point_utility {
public:
    // Undecodable bytes and lone surrogates become U+FFFD.
    static void to_code_points(const std::string& utf8, std::u32string& out);
    static void append_utf8(const std::u32string& code_points, std::string& out);
};

}  // namespace zlt::font
