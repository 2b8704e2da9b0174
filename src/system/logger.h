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
        // While set, lines at Error and Fatal are also written to stderr.
        bool errors_to_stderr = false;
        Mutex lock;
    };

    static void log(Log_type::Enum level, const std::string& message);
    static void flush();
    static Output_file& get_out_file();
    // Installs (or, with null, removes) the handler under the logger's lock.
    static void set_handler(Log_handler* handler);
    // Lines that may end the process before it has a window are of no use
    // in a file alone: while on, Error and Fatal lines also go to stderr.
    static void set_errors_to_stderr(bool on);
    // "Debug : " ... "Fatal : ", or "" for a value outside the levels.
    static const char* prefix(Log_type::Enum level);
};

}  // namespace zlt::system
