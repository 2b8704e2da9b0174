#pragma once
#include <string>

#include "system/log_type.h"

namespace zlt::system {

// Receives every log line after the logger has written it to its file:
// the level and the message as the caller passed them, without prefix.
class Log_handler {
public:
    virtual ~Log_handler() = default;
    virtual void log(Log_type::Enum level, const std::string& message) {
        (void)level;
        (void)message;
    }
    virtual void flush() {}
};

}  // namespace zlt::system
