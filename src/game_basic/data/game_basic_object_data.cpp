/*
 * Turns script requests into file jobs and brings their results back. A request is checked and
 * recorded in its entry under the mutex; queue_jobs() then makes a job for each entry whose queued
 * flag is 0, run() does the file work on the job's own copies without the mutex, and on_end()
 * moves the result into the entry and sets done. Recording an entry again resets its job pointer,
 * which is how a job still in flight finds out that its result is no longer wanted. A memory
 * charge travels together with the text it stands for.
 */
#include "game_basic/data/game_basic_object_data.h"

#include <cstdio>

#include "game_basic/game_basic_file_replace.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "system/fstream_utility.h"
#include "system/local_file.h"

namespace zlt::game_basic {

using zlt::system::Local_file;

std::string Game_basic_object_data::shown(const std::string& text) {
    std::string out;
    // Unsigned, so that a byte of 0x80 or more prints as two hex digits instead of a sign-extended
    // value: a UTF-8 "é" becomes \xC3\xA9, a newline \x0A.
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

namespace {

// Neither "." nor "/" passes, so a checked name stays a single path component.
bool is_name_byte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Gives the memory back, which clear() keeps.
void drop_text(std::string& text) { std::string().swap(text); }

// Marked done at once: no job is made for it; the message is its result.
bool reject(Game_basic_object_data::Data& entry, const std::string& message) {
    // A job already in flight lives on through its own `self`; on_end() then no longer finds
    // itself here and leaves the entry alone.
    entry.job.reset();
    entry.message = message;
    // queue_jobs() skips entries with queued set, so a rejected request never reaches the worker.
    entry.queued = 1;
    entry.done = 1;
    return false;
}

// Waiting for the next load; an earlier failure no longer stands.
bool accept(Game_basic_object_data::Data& entry, int32_t is_save) {
    entry.job.reset();
    entry.is_save = is_save;
    entry.message.clear();
    entry.queued = 0;
    entry.done = 0;
    return true;
}

}  // namespace

bool Game_basic_object_data::check_file_name(const std::string& name, std::string& message) {
    if (name.empty()) {
        message = "empty data name.";
        return false;
    }
    if (name.size() > 255) {
        message = "too long data name" + std::to_string(name.size()) + ".";
        return false;
    }
    for (unsigned char c : name) {
        if (!is_name_byte(c)) {
            message = "cannot use '" + shown(std::string(1, static_cast<char>(c))) + "' in data name.";
            return false;
        }
    }
    return true;
}

bool Game_basic_object_data::check_scope(const std::string& scope, std::string& message) {
    if (scope == "private" || scope == "public") return true;
    message = "unknown scope \"" + shown(scope) + "\".";
    return false;
}

bool Game_basic_object_data::check_project_id(const std::string& project_id, std::string& message) {
    for (unsigned char c : project_id) {
        if (c < '0' || c > '9') {
            message = "cannot use project id \"" + shown(project_id) + "\".";
            return false;
        }
    }
    return true;
}

bool Game_basic_object_data::add_load_data(const std::string& key, const std::string& name,
                                           const std::string& type, const std::string& scope,
                                           const std::string& project_id) {
    std::lock_guard<system::Mutex> hold(mutex);
    // The entry is made before the checks, so that a rejected request has a place for its message
    // too. Jobs keep a pointer to it, which holds because a std::map does not move its elements on
    // insertion.
    Data& entry = entries[key];
    entry.key = key;
    entry.data_name = key;
    entry.name = name;
    std::string message;
    if (type != "local") return reject(entry, "unknown type \"" + shown(type) + "\".");
    if (!check_scope(scope, message)) return reject(entry, message);
    // With project_name "project_12", a private load passes with the id "12" or an empty one,
    // while "13" is refused. Public loads skip this test.
    if (scope == "private" && !project_id.empty() && "project_" + project_id != project_name)
        return reject(entry, "private can read only same project " + shown(project_id) + ".");
    if (!check_file_name(name, message) || !check_project_id(project_id, message)) return reject(entry, message);
    entry.type = type;
    entry.scope = scope;
    entry.project_id = project_id;
    return accept(entry, 0);
}

Game_basic_object_data::Data& Game_basic_object_data::save_entry(const std::string& name) {
    Data& entry = save_entries[name];
    entry.key = name;
    entry.data_name.clear();
    entry.name = name;
    // The earlier text and its charge go before the new request is checked, so a rejected save
    // holds no memory.
    drop_text(entry.text);
    entry.text_charge.release();
    return entry;
}

bool Game_basic_object_data::add_save_data(const std::string& name, std::string text, const std::string& scope,
                                           system::Memory_charge charge) {
    std::lock_guard<system::Mutex> hold(mutex);
    Data& entry = save_entry(name);
    std::string message;
    if (!check_scope(scope, message) || !check_file_name(name, message)) return reject(entry, message);
    entry.type = "local";
    entry.scope = scope;
    entry.project_id.clear();
    // Swapping takes over the caller's buffer, and the charge follows it, so the bytes stay
    // counted without a gap.
    entry.text.swap(text);
    entry.text_charge.swap(charge);
    return accept(entry, 1);
}

void Game_basic_object_data::refuse_save_data(const std::string& name, const std::string& message) {
    std::lock_guard<system::Mutex> hold(mutex);
    reject(save_entry(name), message);
}

std::string Game_basic_object_data::too_large(const char* action, const std::string& name, uint64_t size,
                                              uint64_t limit) {
    return std::string("too large to ") + action + ". " + shown(name) + ": " + std::to_string(size) +
           " bytes, more than save_value_bytes " + std::to_string(limit) + ".";
}

std::string Game_basic_object_data::too_large_text(const char* action, const std::string& name, uint64_t size) {
    return std::string("too large to ") + action + ". " + shown(name) + ": " + std::to_string(size) + " bytes";
}

void Game_basic_object_data::queue_jobs(system::Worker_channel& worker) {
    std::lock_guard<system::Mutex> hold(mutex);
    for_each_entry([this, &worker](Data& entry) {
        if (entry.queued != 0) return;
        // The job's constructor reads the entry and takes its text, which is why the mutex is held
        // around it.
        entry.job = std::make_shared<Worker_job_data>(this, &entry);
        // The worker gets only a raw pointer, so this reference to itself keeps the job alive
        // until on_end() drops it, even if the entry is recorded again.
        entry.job->self = entry.job;
        entry.queued = 1;
        worker.add_job_to_queue(entry.job.get());
    });
}

bool Game_basic_object_data::get_path(const Data& entry, std::string& path, std::string& message) const {
    // The script side checks these too; the entry may have been filled
    // directly, so the file system sees nothing unchecked.
    if (!check_file_name(entry.name, message) || !check_scope(entry.scope, message) ||
        !check_project_id(entry.project_id, message) || entry.type != "local")
        return false;

    // No separator is added after root_directory, so its value has to bring one where it is
    // needed. For kind "download", scope "public", id "12" and name "hi", the path is root and
    // save directory, then download and projects directory, then project_12/public/hi.
    std::string directory = root_directory + save_directory + "/";
    if (project_kind == "system") {
        directory += system_directory + "/";
    } else if (project_kind == "download") {
        directory += download_directory + "/";
    }
    directory += projects_directory + "/";
    if (entry.scope == "public" && !entry.project_id.empty()) {
        directory += "project_" + entry.project_id + "/";
    } else {
        // A private entry lands here whatever its id; add_load_data() has already refused ids of
        // other projects.
        directory += project_name + "/";
    }
    path = directory + entry.scope + "/" + entry.name;
    return true;
}

// The flag itself outlives the object, since each job shares its ownership.
Game_basic_object_data::~Game_basic_object_data() { *alive = false; }

bool Game_basic_object_data::init() {
    if (root_scene != nullptr) {
        budget = root_scene->get_memory_budget();
        save_value_bytes = root_scene->get_limits().save_value_bytes;
    }
    return true;
}

Game_basic_object_data::Worker_job_data::Worker_job_data(Game_basic_object_data* data, Data* entry)
    : data(data), entry(entry) {
    if (data == nullptr || entry == nullptr) return;
    alive = data->alive;
    // Resolved now, as the entry may be recorded again while the job runs. On failure run()
    // returns at once and on_end() delivers the message set here.
    has_path = data->get_path(*entry, path, message);
    is_save = entry->is_save;
    name = entry->name;
    limit = data->save_value_bytes;
    if (is_save == 0) {
        // A load starts with a charge on the budget that run() sizes once the file's length is
        // known.
        text_charge = system::Memory_charge(data->budget);
        return;
    }
    text.swap(entry->text);
    text_charge.swap(entry->text_charge);
}

void Game_basic_object_data::Worker_job_data::run() {
    if (!has_path) return;
    bool ok = Local_file::is_path_allowed(path);
    if (ok && is_save != 0) {
        // Whole or not at all: a save cut short keeps the old value.
        ok = Game_basic_file_replace::write(path, text.data(), text.size(), false, true);
        // Dropped whether or not the write succeeded, and the charge only after the text, so the
        // bytes count for as long as they are held.
        drop_text(text);
        text_charge.release();
    } else if (ok) {
        Local_file files;
        Local_file::Reader reader;
        ok = files.get_reader_stream(path, reader);
        // A file no save could have made (an old one, a hand-made one) is
        // left alone: reading it whole could take the memory of the player.
        const int64_t size = ok ? system::FStream_utility::get_file_size(*reader.stream) : -1;
        if (size >= 0 && static_cast<uint64_t>(size) > limit) {
            message = too_large("load", name, static_cast<uint64_t>(size), limit);
            return;
        }
        // Charged before reading, so a file the budget has no room for is never loaded. With a
        // limit of 1000, a file of 1001 bytes has already been turned away above, while one of
        // 1000 gets here.
        if (size >= 0 && !text_charge.set(static_cast<uint64_t>(size))) {
            // The load's result, not a script error: it reads as the save's would.
            message = too_large_text("load", name, static_cast<uint64_t>(size)) + " " +
                      text_charge.get_budget()->passed_text() + ".";
            return;
        }
        ok = ok && system::FStream_utility::read_text(*reader.stream, text);
        read = ok;
    }
    // The name needs no shown() here: has_path means that get_path() has checked its bytes.
    if (!ok) message = "cannot open file. " + name;
}

int Game_basic_object_data::Worker_job_data::on_execute(Worker_thread& thread) {
    (void)thread;
    run();
    return 0;
}

int Game_basic_object_data::Worker_job_data::on_end() {
    // The object goes on this thread too: alive cannot change meanwhile.
    if (alive && *alive && entry != nullptr) {
        std::lock_guard<system::Mutex> hold(data->mutex);
        if (entry->job.get() == this) {
            if (!message.empty()) entry->message = message;
            // Only a completed read replaces the entry's text; after a save or a failed load it
            // stays as it was.
            if (read) {
                entry->text.swap(text);
                entry->text_charge.swap(text_charge);
            }
            entry->done = 1;
        }
    }
    // The last owner may be this hold: the job goes as on_end returns.
    std::shared_ptr<Worker_job_data> hold;
    hold.swap(self);
    return 0;
}

}  // namespace zlt::game_basic
