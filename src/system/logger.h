#pragma once
#include <fstream>
#include <string>

#include "system/log_handler.h"
#include "system/log_type.h"
#include "system/mutex.h"

namespace zlt::system {

// The process-wide logger: "./Log.txt", truncated by the first line of a run
// and flushed after every line, then the installed handler. Callable from any
// thread; lines never interleave.
class Logger {
public:
    struct Output_file {
        std::string file_name = "./Log.txt";
        std::ofstream stream;
        Log_handler* handler = nullptr;
        Mutex lock;
    };

    static void log(Log_type::Enum level, const std::string& message);
    static void flush();
    static Output_file& get_out_file();
    // Installs (or, with null, removes) the handler under the logger's lock.
    static void set_handler(Log_handler* handler);
    // "Debug : " ... "Fatal : ", or "" for a value outside the levels.
    static const char* prefix(Log_type::Enum level);
};

}  // namespace zlt::system
