#include "game_basic/log/game_basic_log.h"

#include <mutex>
#include <string_view>

#include "system/fstream_utility.h"
#include "system/logger.h"

namespace zlt::game_basic {

using zlt::system::Local_file;
using zlt::system::Log_type;
using zlt::system::Logger;

Game_basic_log::Log_handler::~Log_handler() { replace_writer(nullptr); }

void Game_basic_log::Log_handler::replace_writer(Local_file::Writer* opened) {
    std::lock_guard<zlt::system::Mutex> hold(lock);
    delete writer;
    writer = opened;
    if (writer != nullptr) cap.restart();
}

void Game_basic_log::Log_handler::write(std::string_view bytes) {
    if (writer == nullptr || writer->stream == nullptr || bytes.empty()) return;
    writer->stream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A full disk must not silence the rest of the run.
    if (!*writer->stream) writer->stream->clear();
}

// Never logs itself: the system log's handler runs under the logger's lock,
// and a line from here would come straight back.
void Game_basic_log::Log_handler::log(Log_type::Enum level, const std::string& message) {
    const std::string line = Logger::compose_line(level, message);
    const bool notice = Logger::is_engine_notice(level, message);
    std::lock_guard<zlt::system::Mutex> hold(lock);
    if (writer == nullptr || writer->stream == nullptr) return;
    cap.admit(line, notice, [this](std::string_view bytes) { write(bytes); });
}

void Game_basic_log::Log_handler::end_run() {
    std::lock_guard<zlt::system::Mutex> hold(lock);
    write(cap.end_run());
}

void Game_basic_log::Log_handler::flush() {
    std::lock_guard<zlt::system::Mutex> hold(lock);
    if (writer == nullptr || writer->stream == nullptr) return;
    writer->stream->flush();
    if (!*writer->stream) writer->stream->clear();
}

Game_basic_log::~Game_basic_log() {
    close();
    file_names.clear();
}

void Game_basic_log::close() {
    if (attach_to_logger != 0) {
        // Only drop the logger's handler when it is still ours.
        Logger::Output_file& out = Logger::get_out_file();
        std::lock_guard<zlt::system::Mutex> hold(out.lock);
        if (out.handler == &handler) out.handler = nullptr;
    }
    handler.end_run();
    handler.replace_writer(nullptr);
}

void Game_basic_log::hand_over_to_logger() {
    if (attach_to_logger == 0 || file_names.empty()) return;
    // Under the logger's lock: no line falls between this file's last and
    // the logger's first.
    Logger::Output_file& out = Logger::get_out_file();
    std::lock_guard<zlt::system::Mutex> hold(out.lock);
    if (out.handler != &handler) return;
    zlt::system::Log_file_cap state;
    {
        std::lock_guard<zlt::system::Mutex> own(handler.lock);
        state = handler.cap;
    }
    handler.replace_writer(nullptr);
    if (!Logger::continue_file(&handler, file_names[0], state))
        Logger::log(Log_type::Error, "log cannot open " + file_names[0] + " for the rest of the run");
}

void Game_basic_log::set_file_cap(uint64_t bytes) {
    file_cap.store(bytes);
    std::lock_guard<zlt::system::Mutex> own(handler.lock);
    handler.cap.set_cap(bytes);
}

void Game_basic_log::rotate() {
    if (file_names.empty()) return;
    close();
    Local_file files;
    // From the oldest down, so that at every moment each earlier run's file
    // is whole under its own name or the next one: a start that dies here
    // loses nothing, and a file of any size costs a rename.
    for (size_t i = file_names.size() - 1; i >= 1; --i) {
        switch (files.move_file(file_names[i - 1], file_names[i])) {
            case Local_file::Move_result::moved:
                break;
            case Local_file::Move_result::no_source: {
                // Run i - 1 left no file: file i holds what it left, nothing.
                Local_file::Writer empty;
                if (!files.get_writer_stream(file_names[i], empty))
                    Logger::log(Log_type::Error, "log write failed " + file_names[i]);
                break;
            }
            case Local_file::Move_result::failed:
                Logger::log(Log_type::Error, "log write failed " + file_names[i]);
                break;
        }
    }
    auto* current = new Local_file::Writer();
    if (!files.get_writer_stream(file_names[0], *current)) {
        delete current;
        Logger::log(Log_type::Error, "log cannot open " + file_names[0]);
        return;
    }
    {
        // The system log takes the engine's notices past its cap, as Log.txt does.
        std::lock_guard<zlt::system::Mutex> own(handler.lock);
        using zlt::system::Log_file_cap;
        handler.cap = Log_file_cap(attach_to_logger != 0 ? Log_file_cap::engine_reserve_bytes : 0, file_cap.load());
    }
    handler.replace_writer(current);
    if (attach_to_logger != 0) Logger::set_handler(&handler);
}

std::string Game_basic_log::get_text(unsigned int index) {
    if (index >= file_names.size()) {
        Logger::log(Log_type::Error, "read log " + std::to_string(index));
        return std::string();
    }
    Local_file files;
    Local_file::Reader source;
    std::string text;
    // A file of an older player may hold gigabytes; its start is what counts.
    const uint64_t cap = file_cap.load();
    if (!files.get_reader_stream(file_names[index], source) ||
        !zlt::system::FStream_utility::read_text_up_to(*source.stream, cap, text)) {
        Logger::log(Log_type::Error, "read log " + file_names[index]);
        return std::string();
    }
    return text;
}

}  // namespace zlt::game_basic
