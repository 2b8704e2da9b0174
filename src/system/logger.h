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
// per run (Log_file_cap); the handler gets every line all the same. The
// handler's file is to hold every line of the run as well: the lines logged
// before the first handler is installed are held for it, and a handler's
// file can be handed over to the logger for the lines after its owner.
class Logger {
public:
    // The messages held for the first handler: at most this many bytes.
    static constexpr size_t held_bytes_max = 64 * 1024;

    struct Output_file {
        std::string file_name = "./Log.txt";
        std::ofstream stream;
        Log_handler* handler = nullptr;
        // This run's bytes in the file; restarted whenever it is emptied.
        Log_file_cap cap{Log_file_cap::engine_reserve_bytes};
        // While set, lines at Error and Fatal are also written to stderr.
        bool errors_to_stderr = false;
        // Until the first handler is installed, each line's level, length
        // and message, one after the other. No heap: the allocation monitor
        // would count their blocks.
        bool holding = true;
        size_t held_size = 0;
        uint64_t held_lost = 0;
        char held[held_bytes_max];
        // A file handed over by its handler (-1: none), and its cap.
        int continued_fd = -1;
        Log_file_cap continued_cap;
        Mutex lock;
    };

    // The longest line a log file takes, line end included; a longer one is
    // cut, and says so.
    static constexpr size_t line_bytes_max = 64 * 1024;
    // What the scripts' own lines start with in the engine's log.
    static constexpr const char* user_line_prefix = "User log: ";

    static void log(Log_type::Enum level, const std::string& message);
    static void flush();
    // At the end of the run: when the cap dropped lines, their count as the
    // last line of Log.txt and of a handed-over file, which is closed.
    static void end_run();
    static Output_file& get_out_file();
    // Installs (or, with null, removes) the handler under the logger's lock.
    // The first handler of the run gets the lines held for it first.
    static void set_handler(Log_handler* handler);
    // When `handler` is installed: removes it, and from then on to end_run
    // appends each line to `file_name` itself, under `cap` (the state of the
    // handler's own, which has just closed the file). False when `handler`
    // is not installed or the file cannot be opened.
    static bool continue_file(const Log_handler* handler, const std::string& file_name, const Log_file_cap& cap);
    // A line that a log file with a reserve takes past its cap: the engine's
    // own warnings and errors, not the scripts' lines.
    static bool is_engine_notice(Log_type::Enum level, const std::string& message);
    // The cap of Log.txt from the next line on (the log_file_bytes limit,
    // once the settings are read); a handed-over file keeps its own.
    static void set_file_cap(uint64_t bytes);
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
