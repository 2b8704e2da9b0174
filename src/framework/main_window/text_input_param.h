#pragma once
#include <cstdint>
#include <string>

#include <boost/function.hpp>

namespace zlt::framework {

// One text-input request as the script interface assembles it. The mode is
// given beside it (Text_input_sdl_windows::request_input).
class Text_input_param {
public:
    using Callback = boost::function<void(int ok, std::string text)>;

    std::string label;
    // Red, green, blue, alpha; alpha is ignored.
    uint8_t text_color[4] = {0, 0, 0, 0};
    uint8_t background_color[4] = {0, 0, 0, 0};
    std::string text;
    std::string ok_text;
    std::string cancel_text;
    // Runs on the text-input thread with 1 for OK, 0 for Cancel, and the
    // edit text in UTF-8 either way.
    Callback callback;
};

}  // namespace zlt::framework
