/*
 * Decides from byte counts alone whether a line still goes into a log file, and words the lines
 * that announce the cap and count the losses. The state moves from open to capped to ended, and
 * only a restart leads back to open. Reserve and cap are counted apart, and the cap line itself is
 * charged to neither.
 */
#include "system/log_file_cap.h"

#include "system/logger.h"

namespace zlt::system {

namespace {

const char* const setting = " (limits.log_file_bytes)";

}  // namespace

void Log_file_cap::restart() {
    state = State::open;
    written_bytes = 0;
    reserve_used = 0;
    dropped_lines = 0;
}

bool Log_file_cap::into_reserve(uint64_t bytes, bool notice) {
    // Compared by subtraction, since a sum of the two sizes could wrap; the test before it keeps
    // the difference from wrapping.
    if (notice && reserve_used <= reserve && bytes <= reserve - reserve_used) {
        reserve_used += bytes;
        return true;
    }
    ++dropped_lines;
    return false;
}

Log_file_cap::Verdict Log_file_cap::take(uint64_t bytes, bool notice) {
    switch (state) {
        case State::open: {
            // The cap can be lowered below what is already written: with 900 bytes written and a
            // new cap of 500 the first test fails, where 500 - 900 would wrap to a huge room.
            if (written_bytes <= cap && bytes <= cap - written_bytes) {
                written_bytes += bytes;
                return Verdict::line;
            }
            state = State::capped;
            return into_reserve(bytes, notice) ? Verdict::cap_line_and_line : Verdict::cap_line;
        }
        case State::capped:
            return into_reserve(bytes, notice) ? Verdict::line : Verdict::dropped;
        case State::ended:
            break;
    }
    ++dropped_lines;
    return Verdict::dropped;
}

std::string Log_file_cap::cap_line() const {
    std::string rest = "; the rest of this run's lines are dropped";
    if (reserve > 0)
        rest += ", but for the engine's own warnings and errors up to " + std::to_string(reserve) + " bytes";
    return Logger::compose_line(Log_type::Warn, "this log file has reached its cap of " + std::to_string(cap) +
                                                    " bytes for the run" + setting + rest);
}

std::string Log_file_cap::end_run() {
    // Gives the count once per run: a second call finds the state ended and returns nothing.
    if (state != State::capped) return std::string();
    state = State::ended;
    return Logger::compose_line(Log_type::Warn, "this run's lines dropped at the log file cap of " +
                                                    std::to_string(cap) + " bytes" + setting + ": " +
                                                    std::to_string(dropped_lines));
}

}  // namespace zlt::system
