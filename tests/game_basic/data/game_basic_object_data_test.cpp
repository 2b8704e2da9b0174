/*
 * Checks how named text values are requested, mapped to file paths, and saved or loaded by jobs on
 * a worker channel. A request is checked first: a refused one comes back already marked queued and
 * done, while an accepted one waits in a map until a job is queued for it. The tests then poll the
 * worker until it is idle and read the entry or the file. The files are real and lie below the
 * working directory, and several tests compare whole listings, so they need to start without
 * leftovers.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "game_basic/data/game_basic_object_data.h"
#include "game_basic/scene/root_scene_fixture.h"
#include "support/test_support.h"
#include "system/worker_channel_template.h"

using zlt::game_basic::Game_basic_object_data;
using zlt::test::read_file;
using zlt::test::write_file;
namespace fs = std::filesystem;

namespace {

using Data = Game_basic_object_data::Data;

// The directory words the project player gives its main project.
void set_project(Game_basic_object_data& data, const std::string& name, const std::string& kind = "project_type") {
    // These words become path parts: a private "score" of project_12 lands in
    // save_datas/projects/project_12/private/score. The system and download kinds put their own
    // word between save_datas and projects.
    data.root_directory = "";
    data.save_directory = "save_datas";
    data.system_directory = "system";
    data.download_directory = "download";
    data.projects_directory = "projects";
    data.project_name = name;
    data.project_kind = kind;
}

// What the script API's save call puts into an entry.
Data& save_entry(Game_basic_object_data& data, const std::string& name, const std::string& text,
                 const std::string& scope = "private") {
    // Writes straight into entries and skips the checks of add_save_data, so the job itself meets
    // whatever a test puts here. The entry sits in the map used for loads, and is_save makes its
    // job write.
    Data& entry = data.entries[name];
    entry.key = name;
    entry.name = name;
    entry.type = "local";
    entry.scope = scope;
    entry.project_id = "";
    entry.is_save = 1;
    entry.text = text;
    // A reused entry would keep its 1 from the last round and be passed over by load(), so both
    // marks go back to 0.
    entry.queued = 0;
    entry.done = 0;
    return entry;
}

// Queues a job for every unqueued entry, as the loader does, and waits.
void load(Game_basic_object_data& data) {
    zlt::system::Worker_channel worker;
    ASSERT_TRUE(worker.init(0, 16));
    for (auto& [key, entry] : data.entries) {
        // A refused request is already marked queued, so it gets no job and its message stays as
        // it is.
        if (entry.queued != 0) continue;
        // The queue is handed a plain pointer. The shared_ptr in the entry keeps the job alive
        // until the loop below has seen the worker idle.
        entry.job = std::make_shared<Game_basic_object_data::Worker_job_data>(&data, &entry);
        entry.queued = 1;
        worker.add_job_to_queue(entry.job.get());
    }
    // Callers read the entries right after this, so it must not return while a job may still be
    // writing to them.
    while (!worker.is_idle()) {
        worker.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Lists directories as well as files, so an empty set proves that a refused save did not even
// create a folder. Log.txt is left out because the logger writes it into the same place.
std::set<std::string> tree() {
    std::set<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator("."))
        if (item.path() != "./Log.txt") names.insert(item.path().string());
    return names;
}

// The names of the entries in one directory: what a listing would see.
std::set<std::string> names_in(const std::string& directory) {
    // Not recursive, and bare names only: a temporary file left beside a value shows up as an
    // extra name.
    std::set<std::string> names;
    for (const auto& item : fs::directory_iterator(directory)) names.insert(item.path().filename().string());
    return names;
}

}  // namespace

TEST(Game_basic_object_data, paths) {
    struct Case {
        const char* root;
        const char* project;
        const char* kind;
        const char* scope;
        const char* project_id;
        const char* path;
    };
    // An id in the entry replaces the number in the project's name: project_12 with id 34 gives
    // project_34. The kind "other" is laid out like project_type. The root is joined as it stands,
    // so "base/" has to bring its own slash.
    const Case cases[] = {
        {"", "project_12", "project_type", "private", "", "save_datas/projects/project_12/private/score"},
        {"", "project_12", "project_type", "private", "12", "save_datas/projects/project_12/private/score"},
        {"", "project_12", "project_type", "public", "", "save_datas/projects/project_12/public/score"},
        {"", "project_12", "project_type", "public", "34", "save_datas/projects/project_34/public/score"},
        {"", "start_menu", "system", "private", "", "save_datas/system/projects/start_menu/private/score"},
        {"", "project_7", "download", "public", "8", "save_datas/download/projects/project_8/public/score"},
        {"base/", "project_12", "other", "private", "", "base/save_datas/projects/project_12/private/score"},
    };
    for (const Case& c : cases) {
        Game_basic_object_data data;
        set_project(data, c.project, c.kind);
        data.root_directory = c.root;
        // Only name, scope and project id are filled in, so the path needs no type, key or text.
        Data entry;
        entry.name = "score";
        entry.scope = c.scope;
        entry.project_id = c.project_id;
        std::string path, message;
        EXPECT_TRUE(data.get_path(entry, path, message)) << c.path;
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(message, "");
    }
}

TEST(Game_basic_object_data, load_requests_rejected_and_accepted) {
    struct Case {
        std::string name;
        std::string type;
        std::string scope;
        std::string project_id;
        std::string message;  // empty: accepted
    };
    // Private accepts the project's own id 12 but refuses 34, which public may read. The length
    // limit lies between 255 and 256 bytes, and the message ends in the actual length. A line feed
    // is shown as \x0A, which keeps the message on one line.
    const Case cases[] = {
        {"score", "local", "private", "", ""},
        {"score", "local", "private", "12", ""},
        {"score", "local", "public", "34", ""},
        {"score", "local", "public", "", ""},
        {std::string(255, 'a'), "local", "private", "", ""},
        {"A_z_09", "local", "private", "", ""},
        {"score", "remote", "private", "", "unknown type \"remote\"."},
        {"score", "local", "shared", "", "unknown scope \"shared\"."},
        {"score", "local", "private", "34", "private can read only same project 34."},
        {"high-score", "local", "private", "", "cannot use '-' in data name."},
        {"..", "local", "private", "", "cannot use '.' in data name."},
        {"a/b", "local", "private", "", "cannot use '/' in data name."},
        {"a\nb", "local", "private", "", "cannot use '\\x0A' in data name."},
        {"", "local", "private", "", "empty data name."},
        {std::string(256, 'a'), "local", "private", "", "too long data name256."},
        {"score", "local", "public", "../1", "cannot use project id \"../1\"."},
        {"score", "local", "public", "1/2", "cannot use project id \"1/2\"."},
        {"score", "local", "public", "-3", "cannot use project id \"-3\"."},
    };
    for (const Case& c : cases) {
        Game_basic_object_data data;
        set_project(data, "project_12");
        const bool accepted = data.add_load_data("key", c.name, c.type, c.scope, c.project_id);
        // A refused request is stored too, so the caller can look up its message under the same
        // key.
        const Data& entry = data.entries.at("key");
        EXPECT_EQ(accepted, c.message.empty()) << c.name << " " << c.scope << " " << c.project_id;
        EXPECT_EQ(entry.message, c.message);
        // Refused means queued and done are both 1: no job will be made, and whoever waits for
        // done sees the request as finished.
        EXPECT_EQ(entry.queued, accepted ? 0 : 1);
        EXPECT_EQ(entry.done, accepted ? 0 : 1);
        EXPECT_EQ(entry.key, "key");
        EXPECT_EQ(entry.name, c.name);
        if (accepted) {
            EXPECT_EQ(entry.scope, c.scope);
            EXPECT_EQ(entry.project_id, c.project_id);
        }
    }
}

// The refusal leaves a message and queued at 1, and the second call has to undo both. The text
// stays, so an older value remains readable until the new load is done.
TEST(Game_basic_object_data, repeated_request_reuses_entry_keeps_text_and_clears_message) {
    Game_basic_object_data data;
    set_project(data, "project_12");
    ASSERT_FALSE(data.add_load_data("k", "score", "local", "shared", ""));
    data.entries["k"].text = "kept";
    // Set by hand to show that a load request turns a former save entry back into a load.
    data.entries["k"].is_save = 1;
    ASSERT_TRUE(data.add_load_data("k", "other", "local", "public", "5"));
    const Data& entry = data.entries.at("k");
    EXPECT_EQ(data.entries.size(), 1u);
    EXPECT_EQ(entry.name, "other");
    EXPECT_EQ(entry.is_save, 0);
    EXPECT_EQ(entry.queued, 0);
    EXPECT_EQ(entry.text, "kept");
    EXPECT_EQ(entry.message, "");
}

// A save is kept by file name, a load by data name: a save and a load of one
// name are two entries, and one round writes before it reads.
TEST(Game_basic_object_data, saves_and_loads_have_key_spaces_of_their_own) {
    Game_basic_object_data data;
    set_project(data, "project_12");
    ASSERT_TRUE(data.add_load_data("score", "score", "local", "private", ""));
    ASSERT_TRUE(data.add_save_data("score", "{\"t:a\":1}\n", "private"));
    ASSERT_EQ(data.entries.size(), 1u);
    ASSERT_EQ(data.save_entries.size(), 1u);
    // The file name alone cannot tell the two apart. A load also carries its data name, while a
    // save leaves that field empty.
    EXPECT_EQ(data.entries.at("score").data_name, "score");
    EXPECT_EQ(data.entries.at("score").is_save, 0);
    EXPECT_EQ(data.save_entries.at("score").data_name, "");
    EXPECT_EQ(data.save_entries.at("score").is_save, 1);
    zlt::system::Worker_channel worker;
    ASSERT_TRUE(worker.init(0, 16));
    data.queue_jobs(worker);
    while (!worker.is_idle()) {
        worker.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // No such file existed before this round, so the text can only come from the save, which must
    // have run first.
    EXPECT_EQ(data.entries.at("score").text, "{\"t:a\":1}\n");
    EXPECT_EQ(data.entries.at("score").message, "");
    EXPECT_EQ(data.save_entries.at("score").done, 1);
}

// A sub-scene change drops the object before the background worker drains:
// the job still writes its file and leaves the entry that went with it alone.
TEST(Game_basic_object_data, a_queued_job_outlives_its_object) {
    zlt::system::Worker_channel worker;
    ASSERT_TRUE(worker.init(0, 16));
    zlt::test::Gate_job gate;
    // Added first, the gate holds up the jobs behind it, so both are still waiting when data is
    // destroyed at the end of the inner block.
    worker.add_job_to_queue(&gate);
    {
        Game_basic_object_data data;
        set_project(data, "project_12");
        ASSERT_TRUE(data.add_save_data("score", "7\n", "private"));
        ASSERT_TRUE(data.add_load_data("score", "score", "local", "private", ""));
        data.queue_jobs(worker);
    }
    // Opened only after the block has ended. Opening it earlier could let the jobs finish while
    // the object still exists, and the test would prove nothing.
    gate.open.store(1);
    while (!worker.is_idle()) {
        worker.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The entry that held the text is gone by now, so the job must have kept the text and the path
    // for itself.
    EXPECT_EQ(read_file("save_datas/projects/project_12/private/score"), "7\n");
}

// Even an empty name gets an entry, under the empty key, to carry its message. The retry of "a"
// reuses the refused entry, clears the message and takes the new text and scope.
TEST(Game_basic_object_data, save_requests_rejected_then_accepted) {
    Game_basic_object_data data;
    set_project(data, "project_12");
    EXPECT_FALSE(data.add_save_data("a", "1", "shared"));
    EXPECT_EQ(data.save_entries.at("a").message, "unknown scope \"shared\".");
    EXPECT_EQ(data.save_entries.at("a").queued, 1);
    EXPECT_FALSE(data.add_save_data("", "1", "private"));
    EXPECT_EQ(data.save_entries.at("").message, "empty data name.");
    EXPECT_TRUE(data.add_save_data("a", "2", "public"));
    const Data& entry = data.save_entries.at("a");
    EXPECT_EQ(entry.message, "");
    EXPECT_EQ(entry.queued, 0);
    EXPECT_EQ(entry.text, "2");
    EXPECT_EQ(entry.scope, "public");
}

TEST(Game_basic_object_data, save_then_load_round_trip) {
    Game_basic_object_data data;
    set_project(data, "project_12");
    save_entry(data, "score", "{\"t:a\":1}\n");
    load(data);
    EXPECT_EQ(data.entries["score"].done, 1);
    EXPECT_EQ(data.entries["score"].message, "");
    EXPECT_EQ(read_file("save_datas/projects/project_12/private/score"), "{\"t:a\":1}\n");
    // The exact listing also shows that no temporary file was left behind.
    EXPECT_EQ(names_in("save_datas/projects/project_12/private"), std::set<std::string>{"score"});

    // A second object starts without entries, so its text can only come from the disk. The key
    // "best" differs from the name "score": the name picks the file, the key picks where the
    // result goes.
    Game_basic_object_data next;
    set_project(next, "project_12");
    ASSERT_TRUE(next.add_load_data("best", "score", "local", "private", ""));
    load(next);
    EXPECT_EQ(next.entries["best"].done, 1);
    EXPECT_EQ(next.entries["best"].message, "");
    EXPECT_EQ(next.entries["best"].text, "{\"t:a\":1}\n");
}

// Every name the check lets through can be saved, even where "<name>.tmp"
// would be longer than a file name may be.
TEST(Game_basic_object_data, names_up_to_255_bytes_are_saved_and_read_back) {
    // The lengths lie around the point where ".tmp" stops fitting into 255 bytes: 251 + 4 = 255
    // fits, 252 + 4 = 256 does not. The differing letters tie each value to its name.
    const std::string names[] = {"a", std::string(251, 'b'), std::string(252, 'c'), std::string(255, 'd')};
    Game_basic_object_data data;
    set_project(data, "project_12");
    for (const std::string& name : names) save_entry(data, name, "value of " + name.substr(0, 1));
    load(data);
    Game_basic_object_data next;
    set_project(next, "project_12");
    for (const std::string& name : names) {
        EXPECT_EQ(data.entries[name].message, "") << name.size();
        ASSERT_TRUE(next.add_load_data(name, name, "local", "private", ""));
    }
    load(next);
    for (const std::string& name : names) {
        EXPECT_EQ(next.entries[name].message, "") << name.size();
        EXPECT_EQ(next.entries[name].text, "value of " + name.substr(0, 1)) << name.size();
    }
    // Equal sets rule out both leftover temporary files and names that were shortened on the way.
    EXPECT_EQ(names_in("save_datas/projects/project_12/private"), std::set<std::string>(std::begin(names), std::end(names)));
}

TEST(Game_basic_object_data, saving_again_replaces_the_old_value) {
    // The old value is much longer than the new one, so writing over it in place without cutting
    // the file would leave a visible tail of 'o'.
    write_file("save_datas/projects/project_12/public/score", std::string(5000, 'o'));
    Game_basic_object_data data;
    set_project(data, "project_12");
    save_entry(data, "score", "new", "public");
    load(data);
    EXPECT_EQ(data.entries["score"].message, "");
    EXPECT_EQ(read_file("save_datas/projects/project_12/public/score"), "new");
}

TEST(Game_basic_object_data, read_stops_at_zero_byte) {
    // The length 7 is given explicitly. Without it the string would end at the zero byte, and the
    // file would hold just "abc".
    write_file("save_datas/projects/project_34/public/score", std::string("abc\0def", 7));
    Game_basic_object_data data;
    set_project(data, "project_12");
    ASSERT_TRUE(data.add_load_data("score", "score", "local", "public", "34"));
    load(data);
    EXPECT_EQ(data.entries["score"].text, "abc");
    EXPECT_EQ(data.entries["score"].message, "");
}

// A failed load still counts as done. Its message gives the data name, not the path, and the
// earlier text is not cleared.
TEST(Game_basic_object_data, missing_file_sets_message_and_keeps_text) {
    Game_basic_object_data data;
    set_project(data, "project_12");
    ASSERT_TRUE(data.add_load_data("score", "score", "local", "private", ""));
    data.entries["score"].text = "before";
    load(data);
    EXPECT_EQ(data.entries["score"].done, 1);
    EXPECT_EQ(data.entries["score"].message, "cannot open file. score");
    EXPECT_EQ(data.entries["score"].text, "before");
}

TEST(Game_basic_object_data, unwritable_target_keeps_what_is_there) {
    // A directory in the file's place: the rename cannot replace it.
    fs::create_directories("save_datas/projects/project_12/private/score/inner");
    Game_basic_object_data data;
    set_project(data, "project_12");
    save_entry(data, "score", "value");
    load(data);
    EXPECT_EQ(data.entries["score"].message, "cannot open file. score");
    EXPECT_TRUE(fs::is_directory("save_datas/projects/project_12/private/score/inner"));
    // The temporary file is removed again when the rename fails, so the directory is the one name
    // left.
    EXPECT_EQ(names_in("save_datas/projects/project_12/private"), std::set<std::string>{"score"});
}

// Entries filled directly (as the script API's save call does) are checked
// again before any path is built: nothing is created anywhere.
TEST(Game_basic_object_data, job_refuses_unchecked_entries) {
    struct Case {
        std::string name;
        std::string scope;
        std::string project_id;
        std::string message;
    };
    const Case cases[] = {
        {"../../escape", "private", "", "cannot use '.' in data name."},
        {"/tmp/escape", "private", "", "cannot use '/' in data name."},
        {"", "private", "", "empty data name."},
        {std::string(300, 'x'), "private", "", "too long data name300."},
        {"score", "../..", "", "unknown scope \"../..\"."},
        {"score", "public", "../../..", "cannot use project id \"../../..\"."},
    };
    for (const Case& c : cases) {
        Game_basic_object_data data;
        set_project(data, "project_12");
        Data& entry = save_entry(data, "k", "value", c.scope);
        // Changed after the entry was stored, so the map key stays "k" and the bad name sits in
        // the field that the job reads.
        entry.name = c.name;
        entry.project_id = c.project_id;
        load(data);
        EXPECT_EQ(data.entries["k"].message, c.message) << c.name;
        EXPECT_EQ(data.entries["k"].done, 1);
    }
    // Checked once after all six cases: a job that created its directories before checking would
    // leave them here.
    EXPECT_EQ(tree(), std::set<std::string>{});
}

// A project name from outside would still be held below the working
// directory by the local file rule.
TEST(Game_basic_object_data, path_outside_working_directory_is_refused) {
    Game_basic_object_data data;
    set_project(data, "../../outside");
    data.save_directory = "s";
    save_entry(data, "score", "value");
    load(data);
    // The entry itself is valid, so the refusal comes from the file step with its general message,
    // not from a name check. The directory "s" is not created either.
    EXPECT_EQ(data.entries["score"].message, "cannot open file. score");
    EXPECT_EQ(tree(), std::set<std::string>{});
}

// A writer killed at any moment leaves the old value or a new one whole; the
// next save of the same name takes over the temporary file left behind, and
// no data name can reach that file meanwhile.
TEST(Game_basic_object_data, killed_save_leaves_old_or_new_value) {
    const std::string directory = "save_datas/projects/project_12/private";
    // 3 << 20 is 3145728 bytes, large enough that a kill has a fair chance to land inside a write.
    // value_b is one byte longer, so the two new values differ in length as well as content.
    const std::string old_value(3 << 20, 'o');
    const std::string value_a(3 << 20, 'a');
    const std::string value_b((3 << 20) + 1, 'b');
    // The 255-byte name has no room for ".tmp", so it covers the other way of naming the temporary
    // file.
    for (const std::string& name : {std::string("score"), std::string(255, 's')}) {
        const std::string path = directory + "/" + name;
        write_file(path, old_value);
        int interrupted = 0;
        for (int round = 0; round < 12; ++round) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                Game_basic_object_data data;
                set_project(data, "project_12");
                // Has no exit, so the child cannot return into the test framework and run the
                // remaining tests a second time. SIGKILL is what ends it.
                for (int i = 0;; ++i) {
                    Data& entry = save_entry(data, name, i % 2 == 0 ? value_a : value_b);
                    Game_basic_object_data::Worker_job_data job(&data, &entry);
                    // Run directly on this thread: a forked child needs no worker for it, and
                    // saves follow each other without a pause.
                    job.run();
                }
            }
            // The delay grows from 5 ms in round 0 to 82 ms in round 11, so the kills hit
            // different moments of a save.
            std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * round));
            kill(child, SIGKILL);
            int status = 0;
            // Once the child has been waited for, nothing writes any more, and the listing and the
            // file can be read without a race.
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFSIGNALED(status));
            for (const std::string& left : names_in(directory)) {
                if (left == name) continue;
                ++interrupted;
                std::string message;
                // The leftover's name must fail the check for data names. Otherwise a script could
                // load or overwrite a half-written file as if it were a value.
                EXPECT_FALSE(Game_basic_object_data::check_file_name(left, message)) << left;
            }
            // The old value can be seen only until a first save completes. After that the file
            // holds one of the two new values, and later rounds start from it.
            const std::string now = read_file(path);
            EXPECT_TRUE(now == old_value || now == value_a || now == value_b)
                << "round " << round << ": torn file of " << now.size() << " bytes";
        }
        // An undisturbed save after the last kill has to cope with whatever was left behind, and
        // the listing below shows that it also clears it away.
        Game_basic_object_data data;
        set_project(data, "project_12");
        save_entry(data, name, "after");
        load(data);
        EXPECT_EQ(data.entries[name].message, "") << name.size();
        EXPECT_EQ(read_file(path), "after");
        EXPECT_EQ(names_in(directory), std::set<std::string>{name});
        // Printed rather than checked, because timing decides whether a kill hits an open
        // temporary file.
        std::printf("%zu-byte name: rounds killed while a temporary file was open: %d of 12\n", name.size(),
                    interrupted);
        // The next name uses the same directory, and "score" would be taken for a leftover there
        // and pass the name check.
        fs::remove(path);
    }
}
