#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace zlt::system {

// What one log file takes per run: at most Limits::Values::log_file_bytes
// bytes. The first line that does not fit gives way to one line that says so,
// later lines are only counted, and the count becomes the file's last line
// when its run ends: that file is the one place sure to have room for it
// (Log.txt and the system log take every line of the user log as well, so
// they are full by then too). A game that logs without end fills neither the
// disk nor, on the next start, the memory of the rotation. Not locked: each
// owner holds the lock of its file around it.
class Log_file_cap {
public:
    enum class State {
        open,    // lines are written
        capped,  // the cap line is written; lines are counted and dropped
        ended,   // the count is written; nothing more goes into the file
    };

    // A new run of the file (it was just emptied): counts from zero.
    void restart();
    // What to write for the composed `line`: the line itself while it fits,
    // the cap line in place of the first one that does not, then nothing
    // (the line counts as dropped). Valid until the next call.
    std::string_view admit(const std::string& line);
    // The line that ends a run that dropped lines, written past the cap (""
    // when nothing was dropped, and the file stays open for lines).
    std::string end_run();

private:
    uint64_t current_cap();

    State state = State::open;
    uint64_t written_bytes = 0;
    uint64_t dropped_lines = 0;
    uint64_t cap = 0;
    // The Limits generation `cap` was read at; none yet.
    uint64_t cap_generation = ~uint64_t(0);
    std::string cap_line;
};

}  // namespace zlt::system
