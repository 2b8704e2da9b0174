#include "system/logger.h"

#include <cstdio>
#include <mutex>
#include <new>

namespace zlt::system {

namespace {

void open_if_closed(Logger::Output_file& out) {
    if (!out.stream.is_open()) {
        out.stream.clear();
        out.stream.open(out.file_name, std::ios::out | std::ios::binary | std::ios::trunc);
    }
}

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

void Logger::log(Log_type::Enum level, const std::string& message) {
    std::string line;
    line.reserve(message.size() + 9);
    line += prefix(level);
    line += message;
    line += '\n';

    Output_file& out = get_out_file();
    std::lock_guard<Mutex> hold(out.lock);
    open_if_closed(out);
    if (out.stream.is_open()) {
        out.stream.write(line.data(), static_cast<std::streamsize>(line.size()));
        out.stream.flush();
        // A failed write (a full disk) must not silence the rest of the run.
        if (!out.stream) out.stream.clear();
    }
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
