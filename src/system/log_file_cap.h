#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "system/limits.h"

namespace zlt::system {

// What one log file takes per run: at most its cap (the log_file_bytes
// limit, handed to each log when the settings are read). The first line
// that does not fit gives way to one line that says so, later lines are only
// counted, and the count becomes the file's last line when its run ends:
// that file is the one place sure to have room for it (Log.txt and the
// system log take every line of the user log as well, so they are full by
// then too). A game that logs without end fills neither the disk nor, on the
// next start, the memory of the rotation. A file with a reserve still takes
// the engine's own warnings and errors past the cap, up to the reserve, so
// that the error that ended a flooding game is in the log a user sends. Not
// locked: each owner holds the lock of its file around it. Holds no heap
// block, so that it can be copied at any time.
class Log_file_cap {
public:
    enum class State {
        open,    // lines are written
        capped,  // the cap line is written; notices go into the reserve, the rest is counted and dropped
        ended,   // the count is written; nothing more goes into the file
    };

    // The reserve of Log.txt and the system log.
    static constexpr uint64_t engine_reserve_bytes = 256 * 1024;

    explicit Log_file_cap(uint64_t reserve_bytes = 0, uint64_t cap_bytes = Limits().log_file_bytes)
        : cap(cap_bytes), reserve(reserve_bytes) {}

    // From the next line on; lines already written stay.
    void set_cap(uint64_t bytes) { cap = bytes; }

    // A new run of the file (it was just emptied): counts from zero.
    void restart();
    // Passes `write` what the file takes for the composed `line`: the line
    // while it fits; in place of the first one that does not, the cap line;
    // past the cap a `notice` (an engine warning or error) while the reserve
    // has room for it; nothing else (the line counts as dropped).
    template <class Write>
    void admit(const std::string& line, bool notice, Write&& write) {
        switch (take(line.size(), notice)) {
            case Verdict::line: write(std::string_view(line)); break;
            case Verdict::cap_line: write(std::string_view(cap_line())); break;
            case Verdict::cap_line_and_line:
                write(std::string_view(cap_line()));
                write(std::string_view(line));
                break;
            case Verdict::dropped: break;
        }
    }
    // The line that ends a run that reached the cap, with the count of the
    // lines dropped, written past the cap ("" when the cap was not reached,
    // and the file stays open for lines).
    std::string end_run();

private:
    enum class Verdict { line, cap_line, cap_line_and_line, dropped };

    Verdict take(uint64_t bytes, bool notice);
    // Past the cap: whether the reserve takes a notice of `bytes`.
    bool into_reserve(uint64_t bytes, bool notice);
    std::string cap_line() const;

    State state = State::open;
    uint64_t written_bytes = 0;
    uint64_t reserve_used = 0;
    uint64_t dropped_lines = 0;
    uint64_t cap;
    uint64_t reserve;
};

}  // namespace zlt::system
