/*
 * Maps SDL 1.2 key symbols to engine codes through a table filled once at static initialization;
 * symbols with no entry keep 0.
 */
#include "framework/event_keyboard.h"

#include <cstdint>

namespace zlt::framework {

namespace {

const int first_symbol = 48;   // SDLK_0
const int last_symbol = 276;   // SDLK_LEFT

struct Key_table {
    uint8_t codes[last_symbol - first_symbol + 1] = {};

    Key_table() {
        // SDL's digit and letter symbols equal their ASCII codes.
        for (int i = 0; i < 10; ++i) codes['0' + i - first_symbol] = static_cast<uint8_t>(1 + i);
        for (int i = 0; i < 26; ++i) codes['a' + i - first_symbol] = static_cast<uint8_t>(11 + i);
        codes[273 - first_symbol] = 37;  // up
        codes[274 - first_symbol] = 38;  // down
        codes[276 - first_symbol] = 39;  // left
        codes[275 - first_symbol] = 40;  // right
    }
};

const Key_table table;

}  // namespace

int32_t Event_keyboard::key_code(int symbol) {
    if (symbol < first_symbol || symbol > last_symbol) return 0;
    // The table starts at symbol 48: 'c' is 99, so entry 51 gives 13.
    return table.codes[symbol - first_symbol];
}

}  // namespace zlt::framework
