/*
 * Gives script Strings an inspect with its own escaping rules. init registers string_inspect
 * through the methods table; that method hands the receiver's bytes to inspect_text, which walks
 * them once and chooses an output form for each byte or short UTF-8 sequence. The receiver is left
 * unchanged and the answer is a new String.
 */
#include "game_basic/mruby_common/game_basic_mruby_common_string.h"

#include <mruby.h>
#include <mruby/string.h>

#include <cstring>
#include <string>

#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby_common/game_basic_mruby_common_state.h"

namespace zlt::game_basic {

namespace {

using Method = Game_basic_mruby_method;
// The letter escapes of the control bytes that have one; 0 for the others.
char letter_escape(unsigned char byte) {
    switch (byte) {
        case 0x07: return 'a';
        case 0x08: return 'b';
        case 0x09: return 't';
        case 0x0a: return 'n';
        case 0x0b: return 'v';
        case 0x0c: return 'f';
        case 0x0d: return 'r';
        case 0x1b: return 'e';
        default: return 0;
    }
}

// Three digits are written even for small values, so a digit that follows in the text can't be
// read as part of the escape: 0x01 gives \001 and 0xff gives \377.
void append_octal(std::string& out, unsigned char byte) {
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

// How many bytes from `at` are copied as one UTF-8 sequence: 2 or 3, else
// 0. Only the high bit of the following bytes is looked at.
size_t sequence_length(const unsigned char* text, size_t at, size_t length) {
    const unsigned char lead = text[at];
    size_t needed = 0;
    // Leads from 0xf0 up match neither range, so a four-byte character is escaped byte by byte: f0
    // 9f 98 80 becomes \360\237\230\200.
    if (lead >= 0xc0 && lead <= 0xdf) needed = 2;
    if (lead >= 0xe0 && lead <= 0xef) needed = 3;
    // A sequence cut off by the end of the text counts as none, which also keeps the loop below
    // within the buffer: e3 81 at the end needs 3 bytes, has 2, and comes out as two octal
    // escapes.
    if (needed == 0 || at + needed > length) return 0;
    for (size_t i = 1; i < needed; ++i)
        if (text[at + i] < 0x80) return 0;
    return needed;
}

// Quoted and escaped, cut at the first NUL.
std::string inspect_text(const char* text, size_t length) {
    const void* nul = std::memchr(text, '\0', length);
    if (nul != nullptr) length = static_cast<size_t>(static_cast<const char*>(nul) - text);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    std::string out = "\"";
    for (size_t at = 0; at < length;) {
        const unsigned char byte = bytes[at];
        const size_t sequence = byte >= 0x80 ? sequence_length(bytes, at, length) : 0;
        // This test must precede the printable range, which contains both characters and would
        // copy them unescaped.
        if (byte == '\\' || byte == '"') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte >= 0x20 && byte <= 0x7e) {
            out += static_cast<char>(byte);
        } else if (letter_escape(byte) != 0) {
            out += '\\';
            out += letter_escape(byte);
        } else if (sequence != 0) {
            out.append(text + at, sequence);
            // The whole sequence is stepped over here, and continue skips the single-byte step at
            // the end of the loop.
            at += sequence;
            continue;
        } else {
            append_octal(out, byte);
        }
        ++at;
    }
    return out + "\"";
}

mrb_value string_inspect(mrb_state* mrb, mrb_value self) {
    // While the host stops, inspect answers nil and not a String.
    if (Game_basic_mruby_common_state::of(mrb) == nullptr) return mrb_nil_value();
    const std::string text = inspect_text(RSTRING_PTR(self), static_cast<size_t>(RSTRING_LEN(self)));
    return mrb_str_new(mrb, text.data(), static_cast<mrb_int>(text.size()));
}

constexpr Method::Kind instance = Method::Kind::instance;
constexpr Method::Thread any = Method::Thread::any;

const Method methods[] = {
    Method::row<string_inspect>("String", "inspect", instance, MRB_ARGS_ANY(), any),
};

}  // namespace

bool Game_basic_mruby_common_string::init(Game_basic_mruby_common_state& state) {
    return Game_basic_mruby_method::define(state.get_mrb(), methods);
}

}  // namespace zlt::game_basic
