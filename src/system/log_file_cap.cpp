#include "system/log_file_cap.h"

#include "system/limits.h"
#include "system/logger.h"

namespace zlt::system {

namespace {

const char* const setting = " (limits.log_file_bytes)";

}  // namespace

void Log_file_cap::restart() {
    state = State::open;
    written_bytes = 0;
    dropped_lines = 0;
}

uint64_t Log_file_cap::current_cap() {
    // The cap is read per line; the lock of the limits only when they moved.
    const uint64_t generation = Limits::generation();
    if (generation != cap_generation) {
        cap = Limits::get().log_file_bytes;
        cap_generation = generation;
    }
    return cap;
}

std::string_view Log_file_cap::admit(const std::string& line) {
    if (state == State::open) {
        const uint64_t limit = current_cap();
        if (written_bytes <= limit && line.size() <= limit - written_bytes) {
            written_bytes += line.size();
            return line;
        }
        state = State::capped;
        ++dropped_lines;
        cap_line = Logger::compose_line(Log_type::Warn, "this log file has reached its cap of " +
                                                             std::to_string(limit) + " bytes for the run" + setting +
                                                             "; the rest of this run's lines are dropped");
        return cap_line;
    }
    ++dropped_lines;
    return std::string_view();
}

std::string Log_file_cap::end_run() {
    if (state != State::capped) return std::string();
    state = State::ended;
    return Logger::compose_line(Log_type::Warn, "this run's lines dropped at the log file cap of " +
                                                    std::to_string(cap) + " bytes" + setting + ": " +
                                                    std::to_string(dropped_lines));
}

}  // namespace zlt::system
