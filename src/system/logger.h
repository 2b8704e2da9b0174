#pragma once
#include <cstddef>
#include <fstream>
#include <string>

#include "system/log_file_cap.h"
#include "system/log_handler.h"
#include "system/log_type.h"
#include "system/mutex.h"

namespace zlt::system {

// The process-wide logger: "./Log.txt", truncated by the first line of a run
// and flushed after every line, then the installed handler. Callable from any
// thread; lines never interleave. The file takes at most the log file cap
// per run (Log_file_cap); the handler gets every line all the same.
class Logger {
public:
    struct Output_file {
        std::string file_name = "./Log.txt";
        std::ofstream stream;
        Log_handler* handler = nullptr;
        // This run's bytes in the file; restarted whenever it is emptied.
        Log_file_cap cap;
        // While set, lines at Error and Fatal are also written to stderr.
        bool errors_to_stderr = false;
        Mutex lock;
    };

    // The longest line a log file takes, line end included; a longer one is
    // cut, and says so.
    static constexpr size_t line_bytes_max = 64 * 1024;

    static void log(Log_type::Enum level, const std::string& message);
    static void flush();
    // At the end of the run: when the cap dropped lines, their count as the
    // file's last line.
    static void end_run();
    static Output_file& get_out_file();
    // Installs (or, with null, removes) the handler under the logger's lock.
    static void set_handler(Log_handler* handler);
    // Lines that may end the process before it has a window are of no use
    // in a file alone: while on, Error and Fatal lines also go to stderr.
    static void set_errors_to_stderr(bool on);
    // "Debug : " ... "Fatal : ", or "" for a value outside the levels.
    static const char* prefix(Log_type::Enum level);
    // What a log file takes for a message: the prefix, the message and a line
    // feed, at most line_bytes_max bytes (a longer message is cut, between
    // characters, and marked).
    static std::string compose_line(Log_type::Enum level, const std::string& message);
};

}  // namespace zlt::system
