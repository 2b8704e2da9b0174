/*
 * Sends each line, under one recursive lock, to Log.txt through its cap, to stderr if asked, to
 * the handler or, before there was one, into a fixed buffer, and to a file taken over from a
 * handler. The state for all of this is one record, built on first use. Installing the first
 * handler empties the buffer into it; continue_file replaces the handler by a file descriptor with
 * its own cap. end_run writes the counts of dropped lines and closes that descriptor.
 */
#include "system/logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

namespace zlt::system {

namespace {

void open_if_closed(Logger::Output_file& out) {
    // An open that failed is tried again by the next log or flush. The cap starts over only after
    // a successful open, because that is what empties the file.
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

// Unbuffered: the stream of an ofstream would be a heap block opened while
// the allocation monitor counts and still live at its summary.
void write_fd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A write may take only part of the bytes, so the loop goes on with the rest; a call
        // broken off by a signal is simply repeated.
        const ssize_t done = ::write(fd, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR) continue;
        // A full disk loses the line, not the rest of the run.
        if (done <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(done));
    }
}

// Stands before each held message in the buffer; the `size` bytes of the message follow it
// directly.
struct Held_head {
    int32_t level;
    uint32_t size;
};

void hold(Logger::Output_file& out, Log_type::Enum level, const std::string& message) {
    // The held size never passes the maximum, so the subtraction cannot wrap. With 65500 of 65536
    // bytes used and a head of 8, a message of 28 bytes still fits and one of 29 is counted as
    // lost.
    if (sizeof(Held_head) + message.size() > Logger::held_bytes_max - out.held_size) {
        ++out.held_lost;
        return;
    }
    const Held_head head{static_cast<int32_t>(level), static_cast<uint32_t>(message.size())};
    // Copied bytewise, because after a message of odd length the next head is not aligned.
    std::memcpy(out.held + out.held_size, &head, sizeof head);
    std::memcpy(out.held + out.held_size + sizeof head, message.data(), message.size());
    out.held_size += sizeof head + message.size();
}

// Under the lock: the held lines to the first handler, in their order.
void give_held(Logger::Output_file& out, Log_handler& handler) {
    // Stays off from here on: a later handler gets no held lines, and lines logged while no
    // handler is installed are no longer kept.
    out.holding = false;
    for (size_t at = 0; at < out.held_size;) {
        Held_head head;
        std::memcpy(&head, out.held + at, sizeof head);
        at += sizeof head;
        handler.log(static_cast<Log_type::Enum>(head.level), std::string(out.held + at, head.size));
        at += head.size;
    }
    if (out.held_lost > 0) {
        const std::string lost = std::to_string(out.held_lost);
        handler.log(Log_type::Warn, lost + " lines logged before this file was opened are in " + out.file_name +
                                        " alone: the first " + std::to_string(Logger::held_bytes_max) +
                                        " bytes were kept for it");
    }
    out.held_size = 0;
    out.held_lost = 0;
}

void end_continued_file(Logger::Output_file& out) {
    if (out.continued_fd < 0) return;
    // The count has to be written before the close; the -1 afterwards makes a second call do
    // nothing.
    write_fd(out.continued_fd, out.continued_cap.end_run());
    ::close(out.continued_fd);
    out.continued_fd = -1;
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

bool Logger::is_engine_notice(Log_type::Enum level, const std::string& message) {
    if (level != Log_type::Warn && level != Log_type::Error && level != Log_type::Fatal) return false;
    // A message shorter than the prefix compares as different and so counts as the engine's.
    return message.compare(0, std::strlen(user_line_prefix), user_line_prefix) != 0;
}

Logger::Output_file& Logger::get_out_file() {
    // Never destroyed: static destructors that run after this one may still
    // log, and every line is already flushed.
    alignas(Output_file) static unsigned char storage[sizeof(Output_file)];
    // Built in place by the first caller; the language lets other threads wait until it is
    // complete.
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
    // What is left for the message after the prefix, the mark and the line feed. A Warn message of
    // 70000 bytes has a prefix of 7 and a mark of 35, so 65536 - 7 - 35 - 1 = 65493 bytes are
    // kept.
    size_t kept = line_bytes_max - head.size() - mark.size() - 1;
    // A UTF-8 character has at most three continuation bytes, so three steps back reach its start,
    // and bytes that are not UTF-8 cost no more than that.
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
    const bool notice = is_engine_notice(level, message);

    Output_file& out = get_out_file();
    // The lock is recursive, so a handler that logs from inside its own call does not block
    // itself.
    std::lock_guard<Mutex> lock(out.lock);
    open_if_closed(out);
    if (out.stream.is_open()) out.cap.admit(line, notice, [&out](std::string_view bytes) { write_line(out, bytes); });
    // No cap applies here: stderr also gets a line that the file dropped.
    if (out.errors_to_stderr && (level == Log_type::Error || level == Log_type::Fatal)) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    if (out.handler != nullptr)
        out.handler->log(level, message);
    else if (out.holding)
        hold(out, level, message);
    if (out.continued_fd >= 0)
        out.continued_cap.admit(line, notice, [&out](std::string_view bytes) { write_fd(out.continued_fd, bytes); });
}

void Logger::flush() {
    Output_file& out = get_out_file();
    std::lock_guard<Mutex> hold(out.lock);
    // Creates or empties Log.txt even when nothing has been logged yet.
    open_if_closed(out);
    if (out.stream.is_open()) out.stream.flush();
    if (out.handler != nullptr) out.handler->flush();
}

void Logger::end_run() {
    Output_file& out = get_out_file();
    std::lock_guard<Mutex> lock(out.lock);
    if (out.stream.is_open()) write_line(out, out.cap.end_run());
    end_continued_file(out);
}

bool Logger::continue_file(const Log_handler* handler, const std::string& file_name, const Log_file_cap& cap) {
    Output_file& out = get_out_file();
    std::lock_guard<Mutex> lock(out.lock);
    // Without the null test a null handler would match an empty slot.
    if (handler == nullptr || out.handler != handler) return false;
    out.handler = nullptr;
    // A file taken over earlier gets its count and is closed first, or its descriptor would be
    // lost.
    end_continued_file(out);
    // Without O_CREAT a missing file is a failure; O_APPEND puts the lines after those the handler
    // wrote. The handler stays removed even if this fails.
    out.continued_fd = ::open(file_name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    // The copy brings along the bytes already counted, so one cap covers both parts of the file.
    out.continued_cap = cap;
    return out.continued_fd >= 0;
}

void Logger::set_file_cap(uint64_t bytes) {
    Output_file& out = get_out_file();
    std::lock_guard<Mutex> hold(out.lock);
    out.cap.set_cap(bytes);
}

void Logger::set_errors_to_stderr(bool on) {
    Output_file& out = get_out_file();
    std::lock_guard<Mutex> hold(out.lock);
    out.errors_to_stderr = on;
}

void Logger::set_handler(Log_handler* handler) {
    Output_file& out = get_out_file();
    std::lock_guard<Mutex> lock(out.lock);
    out.handler = handler;
    // Done under the lock that installed the handler, so no other thread's new line gets ahead of
    // the held ones.
    if (handler != nullptr && out.holding) give_held(out, *handler);
}

}  // namespace zlt::system
