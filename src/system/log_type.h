/*
 * Numbers the log levels by rising severity, scoped by the struct around them.
 */
#pragma once

namespace zlt::system {

struct Log_type {
    enum Enum { Debug = 0, Info = 1, Warn = 2, Error = 3, Fatal = 4 };
};

}  // namespace zlt::system
