#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "game_basic/game_basic_object_base_template.h"
#include "system/limits.h"
#include "system/memory_charge.h"
#include "system/mutex.h"
#include "system/worker_channel_template.h"
#include "system/worker_job_base_template.h"

namespace zlt::game_basic {

// The save-data entries a game's scripts ask to read or write; each is one
// file below a directory per project and scope, read or written by a job on
// the root scene's background worker. The text is stored as given.
//
// Reads and writes have key spaces of their own: a load request is kept
// under its data name, a save under its file name, so a save and a load of
// one name stay two entries.
//
// Threads: requests are recorded and jobs queued on the script thread, and
// a job hands its result to the entry in its on_end on the main thread; a
// handler may record an entry again while its job is still in flight, so
// both sides hold `mutex` while they touch the entries. A job copies what it
// needs when it is made, and takes a save's text: a text is held in one
// place, the entry until then, the job until it is written. A queued job keeps itself alive and leaves the entry
// alone once the object is gone (a sub-scene change drops the object, on the
// main thread, before the worker drains) or once the entry has been recorded
// again: that newer request gets a job of its own at the next load.
class Game_basic_object_data : public Game_basic_object_base {
public:
    class Worker_job_data;

    struct Data {
        int32_t is_save = 0;  // 1 writes `text`, 0 reads the file into it
        int32_t queued = 0;
        int32_t done = 0;
        std::string key;
        std::string data_name;  // where the script finds the result; empty for a save
        std::string name;  // the file name
        std::string type = "local";
        std::string scope = "private";
        std::string project_id;  // empty: the running project
        // A save's text until its job takes it; what a load read. Its bytes
        // count against the game's memory budget while they are held.
        std::string text;
        system::Memory_charge text_charge;
        std::string message;  // empty on success
        // The job of the latest request; a job that is no longer this one
        // leaves the entry alone.
        std::shared_ptr<Worker_job_data> job;
    };

    class Worker_job_data : public zlt::system::Worker_job_base {
    public:
        Game_basic_object_data* data = nullptr;
        Data* entry = nullptr;
        // Set when queued: the job lives until its on_end, also past the object.
        std::shared_ptr<Worker_job_data> self;

        // Takes the entry's path, mode and name, and for a save its text
        // (the entry keeps none then: a text is held in one place); the
        // caller holds the object's mutex.
        Worker_job_data(Game_basic_object_data* data, Data* entry);
        int on_execute(Worker_thread& thread) override;
        // The text read and the message go into the entry, then done,
        // unless the entry has been recorded again since.
        int on_end() override;
        // The body of on_execute: reads or writes the file.
        void run();

    private:
        std::shared_ptr<bool> alive;
        bool has_path = false;
        std::string path;
        int32_t is_save = 0;
        std::string name;
        std::string text;
        system::Memory_charge text_charge;
        // A save file larger than this is not read.
        uint64_t limit = 0;
        bool read = false;
        std::string message;
    };

    Game_basic_object_data() = default;
    ~Game_basic_object_data() override;
    Game_basic_object_data(const Game_basic_object_data&) = delete;
    Game_basic_object_data& operator=(const Game_basic_object_data&) = delete;

    std::string root_directory;
    std::string save_directory;
    std::string system_directory;
    std::string download_directory;
    std::string projects_directory;
    std::string project_name;
    std::string project_kind;
    // The running project's title from its description, once read (empty
    // before and where it has none): the start menu names a project that
    // stopped with an error by it.
    std::string project_title;
    // Load requests by data name.
    std::map<std::string, Data> entries;
    // Saves by file name.
    std::map<std::string, Data> save_entries;
    // False once the object is gone; its jobs read it in on_end.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // Guards the entries' fields between the script thread (add_*,
    // queue_jobs) and the jobs' on_end on the main thread.
    system::Mutex mutex;

    static const char* get_default_name() { return "data"; }

    // Takes the project's memory budget and save_value_bytes, once, as the
    // object is made.
    bool init() override;
    // The running game's, which the texts are charged to.
    const std::shared_ptr<system::Memory_budget>& get_memory_budget() const { return budget; }
    // save_value_bytes of the limits: what one save file may take.
    uint64_t get_save_value_bytes() const { return save_value_bytes; }
    void stop() override {}
    void step() override {}

    // Creates or updates the entry `key` as a read request; false (with the
    // entry's message set, queued and done) when the request is rejected.
    // An accepted request clears an earlier message.
    bool add_load_data(const std::string& key, const std::string& name, const std::string& type,
                       const std::string& scope, const std::string& project_id);
    // The same for writing `text` to the file `name` of the running project.
    // The entry holds the text, with its charge, until its job takes it, and
    // no copy is made.
    bool add_save_data(const std::string& name, std::string text, const std::string& scope,
                       system::Memory_charge charge = system::Memory_charge());
    // A save of the file `name` that is not to be made: `message` is its
    // result, nothing is written, and a text recorded before is dropped.
    void refuse_save_data(const std::string& name, const std::string& message);

    // A job runs for every entry not queued yet, saves first, so that a load
    // of a file saved in the same round reads what was saved.
    void queue_jobs(system::Worker_channel& worker);
    // Saves, then loads.
    template <class F>
    void for_each_entry(F&& function) {
        for (auto& item : save_entries) function(item.second);
        for (auto& item : entries) function(item.second);
    }

    // The file of an entry; false with `message` set when the entry may not
    // name a file (bad name, scope or project id) or its type stores none.
    bool get_path(const Data& entry, std::string& path, std::string& message) const;

    // 1 to 255 bytes, each a digit, an ASCII letter or "_".
    static bool check_file_name(const std::string& name, std::string& message);
    // "private" or "public".
    static bool check_scope(const std::string& scope, std::string& message);
    // Printable ASCII as it is, other bytes as \xHH: names and ids come from
    // scripts, and messages end up in log lines.
    static std::string shown(const std::string& text);
    // The result of a save (`action` "save") or load ("load") of the file
    // `name` that would take `size` bytes, more than `limit`.
    static std::string too_large(const char* action, const std::string& name, uint64_t size, uint64_t limit);
    // "too large to <action>. <name>: <size> bytes": what a text the game's
    // memory budget has no room for is, followed by how it passes it.
    static std::string too_large_text(const char* action, const std::string& name, uint64_t size);
    // Empty, or decimal digits only: it becomes a directory name.
    static bool check_project_id(const std::string& project_id, std::string& message);

private:
    std::shared_ptr<system::Memory_budget> budget;
    uint64_t save_value_bytes = system::Limits().save_value_bytes;

    // The save entry of the file `name`, recorded anew without a text; the
    // caller holds `mutex`.
    Data& save_entry(const std::string& name);
};

}  // namespace zlt::game_basic
