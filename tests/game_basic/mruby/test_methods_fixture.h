#pragma once
// The script fixture with script methods of the test's own in the
// interpreter, and what such methods share to read and make values.
#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/string.h>

#include <cstddef>
#include <string>

#include "game_basic/mruby/game_basic_mruby_method.h"
#include "game_basic/mruby_common/script_fixture.h"

namespace zlt::test {

inline mrb_value string_value(mrb_state* mrb, const std::string& text) {
    return mrb_str_new(mrb, text.data(), static_cast<mrb_int>(text.size()));
}

// The one argument of a test method, any object.
inline mrb_value argument(mrb_state* mrb) {
    mrb_value value = mrb_nil_value();
    mrb_get_args(mrb, "o", &value);
    return value;
}

// The one argument of a test method, a String, as its bytes.
inline std::string text_argument(mrb_state* mrb) {
    char* text = nullptr;
    mrb_int length = 0;
    mrb_get_args(mrb, "s", &text, &length);
    return std::string(text, static_cast<size_t>(length));
}

class Test_methods_fixture : public Script_fixture {
protected:
    // Defines the table on the script thread; false when that did not happen.
    template <size_t N>
    bool define_methods(const game_basic::Game_basic_mruby_method (&methods)[N]) {
        Host* script_host = host;
        const game_basic::Game_basic_mruby_method* table = methods;
        host->add_callback(
            [script_host, table] { game_basic::Game_basic_mruby_method::define(script_host->get_mrb(), table, N); });
        return drain();
    }
};

}  // namespace zlt::test
