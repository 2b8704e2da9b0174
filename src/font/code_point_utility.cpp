/*
 * Converts text between UTF-8 and UTF-32 so that each character is one element. Decoding goes
 * through UTF-16 and joins surrogate pairs; encoding writes the bytes directly. Both append to the
 * output and put U+FFFD in place of surrogates that form no pair.
 */
#include "font/code_point_utility.h"

#include "system/string_utility.h"

namespace zlt::font {

void Code_point_utility::to_code_points(const std::string& utf8, std::u32string& out) {
    std::u16string units;
    system::String_utility::string_to_wstring(utf8, units);
    // Joining pairs only shrinks the count, so the number of units is an upper bound.
    out.reserve(out.size() + units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the extra increment skips the
            // low half.
            out.push_back(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out.push_back(0xFFFD);
        } else {
            out.push_back(u);
        }
    }
}

void Code_point_utility::append_utf8(const std::u32string& code_points, std::string& out) {
    for (char32_t c : code_points) {
        // Replaced before the length is chosen, so the branches see valid code points only; U+20AC
        // takes three bytes, E2 82 AC.
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

}  // namespace zlt::font
