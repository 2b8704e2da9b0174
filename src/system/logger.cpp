#include "system/logger.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <string_view>

namespace zlt::system {

namespace {

void open_if_closed(Logger::Output_file& out) {
    if (!out.stream.is_open()) {
        out.stream.clear();
        out.stream.open(out.file_name, std::ios::out | std::ios::binary | std::ios::trunc);
        if (out.stream.is_open()) out.cap.restart();
    }
}

void write_line(Logger::Output_file& out, std::string_view bytes) {
    if (bytes.empty()) return;
    out.stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.stream.flush();
    // A failed write (a full disk) must not silence the rest of the run.
    if (!out.stream) out.stream.clear();
}

// A UTF-8 continuation byte: cutting before it would split a character.
bool continues_a_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

const char* Logger::prefix(Log_type::Enum level) {
    switch (level) {
        case Log_type::Debug: return "Debug : ";
        case Log_type::Info: return "Info : ";
        case Log_type::Warn: return "Warn : ";
        case Log_type::Error: return "Error : ";
        case Log_type::Fatal: return "Fatal : ";
    }
    return "";
}

Logger::Output_file& Logger::get_out_file() {
    // Never destroyed: static destructors that run after this one may still
    // log, and every line is already flushed.
    alignas(Output_file) static unsigned char storage[sizeof(Output_file)];
    static Output_file* record = new (storage) Output_file();
    return *record;
}

std::string Logger::compose_line(Log_type::Enum level, const std::string& message) {
    const std::string head = prefix(level);
    std::string line;
    if (head.size() + message.size() + 1 <= line_bytes_max) {
        line.reserve(head.size() + message.size() + 1);
        line += head;
        line += message;
        line += '\n';
        return line;
    }
    const std::string mark = " [cut: the message had " + std::to_string(message.size()) + " bytes]";
    size_t kept = line_bytes_max - head.size() - mark.size() - 1;
    for (int back = 0; back < 3 && kept > 0 && continues_a_character(message[kept]); ++back) --kept;
    line.reserve(line_bytes_max);
    line += head;
    line.append(message, 0, kept);
    line += mark;
    line += '\n';
    return line;
}

void Logger::log(Log_type::Enum level, const std::string& message) {
    const std::string line = compose_line(level, message);

    Output_file& out = get_out_file();
    std::lock_guard<Mutex> hold(out.lock);
    open_if_closed(out);
    if (out.stream.is_open()) write_line(out, out.cap.admit(line));
    if (out.errors_to_stderr && (level == Log_type::Error || level == Log_type::Fatal)) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    if (out.handler != nullptr) out.handler->log(level, message);
}

void Logger::flush() {
    Output_file& out = get_out_file();
    std::lock_guard<Mutex> hold(out.lock);
    open_if_closed(out);
    if (out.stream.is_open()) out.stream.flush();
    if (out.handler != nullptr) out.handler->flush();
}

void Logger::end_run() {
    Output_file& out = get_out_file();
    std::lock_guard<Mutex> hold(out.lock);
    if (out.stream.is_open()) write_line(out, out.cap.end_run());
}

void Logger::set_errors_to_stderr(bool on) {
    Output_file& out = get_out_file();
    std::lock_guard<Mutex> hold(out.lock);
    out.errors_to_stderr = on;
}

void Logger::set_handler(Log_handler* handler) {
    Output_file& out = get_out_file();
    std::lock_guard<Mutex> hold(out.lock);
    out.handler = handler;
}

}  // namespace zlt::system
