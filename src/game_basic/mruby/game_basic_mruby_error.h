#pragma once
#include <stdexcept>
#include <string>

namespace zlt::game_basic {

// A failure that engine code under a script method finds and the script
// must see. message() is the Error log line; what() is the text the script
// gets, the message with the engine's mark right after it. script_text is
// the one place that writes the mark: scripts may match these texts.
class Game_basic_mruby_error : public std::runtime_error {
public:
    explicit Game_basic_mruby_error(const std::string& message)
        : std::runtime_error(script_text(message)), log_text(message) {}

    const std::string& message() const { return log_text; }

private:
    static std::string script_text(const std::string& message) { return message + "(zolta)"; }

    std::string log_text;
};

}  // namespace zlt::game_basic
