/*
 * Converts between UTF-8 and UTF-16 in one pass each way, appending to the caller's string and
 * reporting no errors. Decoding picks a branch from the lead byte and asks follows whether enough
 * continuation bytes remain; whatever fits no branch becomes U+FFFD. Encoding replaces nothing, so
 * a lone surrogate survives a round trip.
 */
#include "system/string_utility.h"

#include <cstdint>

namespace zlt::system {

namespace {

const char16_t replacement = 0xFFFD;

// Only the top bit is tested, as for every form: overlong forms and encoded
// surrogates decode like any other sequence.
bool follows(const std::string& s, size_t i, size_t count) {
    // The remainder counts the lead byte itself: at index 2 of a 4-byte string it is 2, so count 1
    // passes and count 2 fails. Callers keep i below the size, so the subtraction cannot wrap.
    if (s.size() - i <= count) return false;
    for (size_t k = 1; k <= count; ++k)
        if ((static_cast<uint8_t>(s[i + k]) & 0x80) == 0) return false;
    return true;
}

}  // namespace

void String_utility::string_to_wstring(const std::string& utf8, std::u16string& out) {
    size_t i = 0;
    const size_t length = utf8.size();
    while (i < length) {
        const uint32_t b0 = static_cast<uint8_t>(utf8[i]);
        if (b0 < 0x80) {
            out += static_cast<char16_t>(b0);
            i += 1;
        } else if (b0 >= 0xC0 && b0 <= 0xDF && follows(utf8, i, 1)) {
            const uint32_t b1 = static_cast<uint8_t>(utf8[i + 1]);
            // C3 A9 gives (3 << 6) | 0x29 = U+00E9.
            out += static_cast<char16_t>(((b0 & 0x1F) << 6) | (b1 & 0x3F));
            i += 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF && follows(utf8, i, 2)) {
            const uint32_t b1 = static_cast<uint8_t>(utf8[i + 1]);
            const uint32_t b2 = static_cast<uint8_t>(utf8[i + 2]);
            out += static_cast<char16_t>(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
            i += 3;
        } else if (b0 >= 0xF0 && b0 <= 0xF7 && follows(utf8, i, 3)) {
            const uint32_t b1 = static_cast<uint8_t>(utf8[i + 1]);
            const uint32_t b2 = static_cast<uint8_t>(utf8[i + 2]);
            const uint32_t b3 = static_cast<uint8_t>(utf8[i + 3]);
            const uint32_t code = ((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) |
                                  (b3 & 0x3F);
            // The 21 payload bits reach past Unicode: F4 90 80 80 decodes to 0x110000. Only the
            // lead byte is consumed here, so its three continuation bytes each add another U+FFFD.
            if (code > 0x10FFFF) {
                out += replacement;
                i += 1;
                continue;
            }
            // An overlong 4-byte form can land below 0x10000, where the subtraction for the
            // surrogate pair would wrap.
            if (code < 0x10000) {
                out += static_cast<char16_t>(code);
            } else {
                // U+1F600 leaves 0xF600 after the subtraction; its upper bits 0x3D give D83D and
                // its lower ten bits 0x200 give DE00.
                out += static_cast<char16_t>(0xD800 | ((code - 0x10000) >> 10));
                out += static_cast<char16_t>(0xDC00 | ((code - 0x10000) & 0x3FF));
            }
            i += 4;
        } else {
            out += replacement;
            // Stepping a single byte keeps a good character after a broken lead: C3 41 gives
            // U+FFFD, then "A".
            i += 1;
        }
    }
}

void String_utility::wstring_to_string(const std::u16string& utf16, std::string& out) {
    const size_t length = utf16.size();
    for (size_t i = 0; i < length; ++i) {
        const uint32_t u = utf16[i];
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < length && utf16[i + 1] >= 0xDC00 &&
                   utf16[i + 1] <= 0xDFFF) {
            const uint32_t code = 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00u);
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
            // Skips the low half, which the pair has already used up.
            ++i;
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
}

}  // namespace zlt::system
