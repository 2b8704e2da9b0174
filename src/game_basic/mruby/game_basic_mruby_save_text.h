#pragma once
#include <mruby.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace zlt::game_basic {

// The text of a save file: a script value in the save-data encoding (see
// Game_basic_mruby_utility) as one compact line of JSON and its line end,
// written straight from the value and read straight back into one, with no
// JSON tree between. So a value costs its text once beside itself, and the
// text costs the value once: a save or load of a String of N bytes holds
// some 2N at its peak instead of eight times that.
//
// The text is byte for byte what jsoncpp's writer makes of the encoding's
// tree (member names in byte order, the last of equal names kept, text
// bytes as they are, reals with 17 significant digits), and the reading
// takes what the guarded JSON reader takes, with the same values: files
// written either way read either way.
//
// Script thread, inside a script method: the encoding raises.
class Game_basic_mruby_save_text {
public:
    // `out` gets the text of `value` when it takes at most `limit` bytes, its
    // line end included; `size` gets that size either way. False, with `out`
    // empty, when it takes more: nothing is allocated for it then. Raises
    // RuntimeError "cannot convert ... to save.(zolta)" for what the encoding
    // refuses, whatever the size.
    static bool encode(mrb_state* mrb, mrb_value value, uint64_t limit, std::string& out, uint64_t& size);
    // The value that a save file's text stands for, held by the interpreter's
    // arena as a new object is; false, with `out` nil, for a text that is no
    // one JSON value (cut short, broken, nested deeper than the depth limit).
    static bool decode(mrb_state* mrb, const char* text, size_t size, mrb_value& out);
};

}  // namespace zlt::game_basic
