#pragma once
#include <string>

namespace zlt::system {

class Logger_utility {
public:
    // text + " file:" + path + ", line:" + line + "."; names the source of
    // an error line. A null text gives "", a null path stops after " file:".
    static std::string debug_message(const char* text, const char* file, int line);
};

}  // namespace zlt::system
