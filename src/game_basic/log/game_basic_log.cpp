#include "game_basic/log/game_basic_log.h"

#include <mutex>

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
}

// Never logs itself: the system log's handler runs under the logger's lock,
// and a line from here would come straight back.
void Game_basic_log::Log_handler::log(Log_type::Enum level, const std::string& message) {
    std::string line;
    line.reserve(message.size() + 9);
    line += Logger::prefix(level);
    line += message;
    line += '\n';
    std::lock_guard<zlt::system::Mutex> hold(lock);
    if (writer == nullptr || writer->stream == nullptr) return;
    writer->stream->write(line.data(), static_cast<std::streamsize>(line.size()));
    // A full disk must not silence the rest of the run.
    if (!*writer->stream) writer->stream->clear();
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
    handler.replace_writer(nullptr);
}

void Game_basic_log::rotate() {
    if (file_names.empty()) return;
    close();
    Local_file files;
    for (size_t i = file_names.size() - 1; i >= 1; --i) {
        Local_file::Writer target;
        if (!files.get_writer_stream(file_names[i], target)) {
            Logger::log(Log_type::Error, "log write failed " + file_names[i]);
            continue;
        }
        Local_file::Reader source;
        if (!files.get_reader_stream(file_names[i - 1], source)) continue;
        const int64_t size = zlt::system::FStream_utility::get_file_size(*source.stream);
        if (size <= 0) continue;
        std::string bytes(static_cast<size_t>(size), '\0');
        source.stream->read(bytes.data(), static_cast<std::streamsize>(size));
        target.stream->write(bytes.data(), source.stream->gcount());
    }
    auto* current = new Local_file::Writer();
    if (!files.get_writer_stream(file_names[0], *current)) {
        delete current;
        Logger::log(Log_type::Error, "log cannot open " + file_names[0]);
        return;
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
    if (!files.get_reader_stream(file_names[index], source) ||
        !zlt::system::FStream_utility::read_text(*source.stream, text)) {
        Logger::log(Log_type::Error, "read log " + file_names[index]);
        return std::string();
    }
    return text;
}

}  // namespace zlt::game_basic
