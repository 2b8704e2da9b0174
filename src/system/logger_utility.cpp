/*
 * Appends the source file and line to a message, so that a log line leads back to the code that
 * wrote it.
 */
#include "system/logger_utility.h"

namespace zlt::system {

std::string Logger_utility::debug_message(const char* text, const char* file, int line) {
    if (text == nullptr) return std::string();
    std::string out(text);
    out += " file:";
    if (file == nullptr) return out;
    out += file;
    out += ", line:";
    out += std::to_string(line);
    out += ".";
    return out;
}

}  // namespace zlt::system
