#pragma once
#include <string>

namespace zlt::system {

// The system's one conversion between UTF-8 (every string of the system) and
// UTF-16 (the platform interfaces). Both append to `out`.
class String_utility {
public:
    // Each byte that starts no decodable sequence (a stray continuation byte,
    // a lead byte whose sequence is cut short or leaves the Unicode range)
    // becomes one U+FFFD, and decoding goes on at the next byte. A 4-byte
    // sequence becomes a surrogate pair.
    static void string_to_wstring(const std::string& utf8, std::u16string& out);
    // A high surrogate followed by a low one becomes one 4-byte sequence; a
    // lone half is written in its 3-byte form.
    static void wstring_to_string(const std::u16string& utf16, std::string& out);
};

}  // namespace zlt::system
