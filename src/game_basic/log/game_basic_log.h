#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/limits.h"
#include "system/local_file.h"
#include "system/log_file_cap.h"
#include "system/log_handler.h"
#include "system/log_type.h"
#include "system/mutex.h"

namespace zlt::game_basic {

// A set of numbered log files below the working directory: file 0 takes the
// lines of this run, the higher ones keep earlier runs. The owner sets the
// file names (and the attach flag) and rotates once per run. File 0 takes at
// most the log file cap per run (system::Log_file_cap); the system log keeps
// the engine's reserve past it.
class Game_basic_log {
public:
    // Writes "<level prefix><message>\n" into the current file. The user
    // log is written from the script thread and flushed from the main
    // thread, so every touch of the writer and of the cap is under `lock`.
    class Log_handler : public zlt::system::Log_handler {
    public:
        zlt::system::Local_file::Writer* writer = nullptr;  // owned; null when no file is open
        zlt::system::Log_file_cap cap;
        zlt::system::Mutex lock;

        Log_handler() = default;
        Log_handler(const Log_handler&) = delete;
        Log_handler& operator=(const Log_handler&) = delete;
        ~Log_handler() override;
        void log(zlt::system::Log_type::Enum level, const std::string& message) override;
        void flush() override;

        // Takes ownership of `opened` (null closes), dropping the old writer;
        // a new file starts a new run of the cap.
        void replace_writer(zlt::system::Local_file::Writer* opened);
        // Ends the run of the current file: when the cap dropped lines, their
        // count as its last line.
        void end_run();

    private:
        // Under `lock`; nothing when no file is open.
        void write(std::string_view bytes);
    };

    Log_handler handler;
    std::vector<std::string> file_names;
    int32_t attach_to_logger = 0;

    Game_basic_log() = default;
    Game_basic_log(const Game_basic_log&) = delete;
    Game_basic_log& operator=(const Game_basic_log&) = delete;
    virtual ~Game_basic_log();

    // The cap of file 0 (the log_file_bytes limit), from the next line on.
    // Main thread, before the first rotate.
    void set_file_cap(uint64_t bytes);
    // Each file takes its younger neighbour's place by a rename, from the
    // oldest down (the oldest is gone), then file 0 is opened empty.
    void rotate();
    // Ends this run's file (with the count of the lines its cap dropped).
    void close();
    // For the log attached to the logger while it is installed, before its
    // owner goes at the end of the run: the logger writes the rest of the
    // run's lines into its file itself, the count at the cap included
    // (Logger::end_run), so that the file has every line of the run.
    void hand_over_to_logger();
    // Content of file `index` from its start, up to its first zero byte and
    // at most the log file cap; "" on failure.
    std::string get_text(unsigned int index);

private:
    // get_text reads it on the script thread.
    std::atomic<uint64_t> file_cap{zlt::system::Limits().log_file_bytes};
};

}  // namespace zlt::game_basic
