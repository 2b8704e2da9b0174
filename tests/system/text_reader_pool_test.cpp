/*
 * Checks the two pools that hand out text-reading jobs by file name, one for packaged resources
 * and one for local files. A job starts empty, is filled when a worker has run it, and is then
 * found again under the same name with its text. The tests follow the same path: write files, take
 * a job, run it through Background_worker, and look at text and, for local files, loaded. In the
 * tests that run jobs the pool is declared before the worker, so the worker is destroyed first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/test_support.h"
#include "system/local_file_reader_text_pool.h"
#include "system/resource_reader_text_pool.h"
#include "system/worker_channel_template.h"

using zlt::system::Local_file_reader_text_pool;
using zlt::system::Resource_reader_text_pool;
using zlt::system::Worker_channel;

namespace {

// Runs the jobs on a real worker as the player does: queue, then poll until
// the channel is idle.
struct Background_worker {
    Worker_channel channel;
    // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
    // used in a constructor.
    Background_worker() { EXPECT_TRUE(channel.init(0, 16)); }

    // Blocks until the job is done, so callers may read its fields right after. The job must stay
    // alive until then, which the pool that owns it sees to.
    void run(zlt::system::Worker_job_base* job) {
        channel.add_job_to_queue(job);
        // Generous bound only so that a broken channel fails instead of hanging.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!channel.is_idle() && std::chrono::steady_clock::now() < give_up) {
            // Polling has to be repeated here: the channel is driven from this thread, and waiting
            // alone is not how the player finishes a job.
            channel.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // On a timeout this leaves only run, not the test that called it, whose own checks then go
        // on and fail as well.
        ASSERT_TRUE(channel.is_idle());
    }
};

}  // namespace

TEST(Text_reader_pool, same_name_same_job) {
    Resource_reader_text_pool resources;
    auto first = resources.get_item("conf/conf.json");
    auto again = resources.get_item("conf/conf.json");
    auto other = resources.get_item("lib/basic.rb");
    // Index, id and address all agree, so the second request gives the existing job and not a new
    // one with equal content. The counts below confirm it: three requests, two jobs.
    EXPECT_EQ(again.index, first.index);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.item, first.item);
    EXPECT_NE(other.index, first.index);
    EXPECT_EQ(first->name, "conf/conf.json");
    EXPECT_EQ(resources.by_name.size(), 2u);
    EXPECT_EQ(resources.job_pool.live_count(), 2u);

    Local_file_reader_text_pool locals;
    auto local = locals.get_item("save/a.txt");
    auto local_again = locals.get_item("save/a.txt");
    EXPECT_EQ(local_again.index, local.index);
    EXPECT_EQ(local_again.id, local.id);
    EXPECT_TRUE(local_again.is_available());
    // A plain lookup in the map does not create an entry for the unknown name.
    EXPECT_EQ(locals.by_name.count("save/b.txt"), 0u);
    EXPECT_EQ(locals.empty_text, "");
}

TEST(Text_reader_pool, new_job_is_empty_until_it_ran) {
    zlt::test::write_file("resources/t.txt", "resource text");
    zlt::test::write_file("l.txt", "local text");
    Resource_reader_text_pool resources;
    Local_file_reader_text_pool locals;
    auto resource_job = resources.get_item("t.txt");
    auto local_job = locals.get_item("l.txt");
    EXPECT_EQ(resource_job->text, "");
    EXPECT_EQ(local_job->text, "");
    // For local files loaded tells an unread or failed job (0) from one that was read (1), which
    // the empty text alone cannot do.
    EXPECT_EQ(local_job->loaded, 0);

    Background_worker worker;
    worker.run(&*resource_job);
    worker.run(&*local_job);
    // Asking by name again after the run must give the filled job, not start over with an empty
    // one.
    EXPECT_EQ(resources.get_item("t.txt")->text, "resource text");
    EXPECT_EQ(locals.get_item("l.txt")->text, "local text");
    EXPECT_EQ(locals.get_item("l.txt")->loaded, 1);
}

TEST(Text_reader_pool, local_text_stops_at_zero_byte) {
    zlt::test::write_file("data/list.txt", std::string("a\0b", 3));
    Local_file_reader_text_pool locals;
    auto job = locals.get_item("data/list.txt");
    Background_worker worker;
    worker.run(&*job);
    EXPECT_EQ(job->text, "a");
    // A zero byte shortens the text to "a", but the read still counts as a success.
    EXPECT_EQ(job->loaded, 1);
}

TEST(Text_reader_pool, unreadable_local_paths_stay_unloaded) {
    std::filesystem::create_directories("a_directory");
    // Covers a missing file, a missing directory, a directory in the file's place and a path that
    // leaves the working directory. All four run on the same worker, so a failed job must not stop
    // those after it.
    const char* paths[] = {"missing.txt", "no/such/dir.txt", "a_directory", "../escape.txt"};
    Local_file_reader_text_pool locals;
    Background_worker worker;
    for (const char* path : paths) {
        auto job = locals.get_item(path);
        worker.run(&*job);
        EXPECT_EQ(job->loaded, 0) << path;
        EXPECT_EQ(job->text, "") << path;
    }
    // Trying to read must not create the parent directories of a missing path.
    EXPECT_FALSE(std::filesystem::exists("no"));
}

TEST(Text_reader_pool, resource_read_from_the_bare_name) {
    zlt::test::write_file("only_bare.txt", "bare");
    zlt::test::write_file("resources/both.txt", "packaged");
    zlt::test::write_file("both.txt", "bare");
    Resource_reader_text_pool resources;
    Background_worker worker;
    auto bare = resources.get_item("only_bare.txt");
    auto both = resources.get_item("both.txt");
    auto missing = resources.get_item("missing.txt");
    worker.run(&*bare);
    worker.run(&*both);
    worker.run(&*missing);
    // The job follows the prefix order of the resource reader: the bare name serves only when
    // nothing is packaged. A resource found nowhere leaves the text empty.
    EXPECT_EQ(bare->text, "bare");
    EXPECT_EQ(both->text, "packaged");
    EXPECT_EQ(missing->text, "");
}

TEST(Text_reader_pool, a_path_taken_to_read_again_sees_the_file_as_it_is_now) {
    Local_file_reader_text_pool locals;
    Background_worker worker;
    // Missing at the first read: taken again once the file exists.
    auto job = locals.get_item_to_read("cache/d.json");
    worker.run(&*job);
    EXPECT_EQ(job->loaded, 0);
    zlt::test::write_file("cache/d.json", "first");
    job = locals.get_item_to_read("cache/d.json");
    worker.run(&*job);
    EXPECT_EQ(job->text, "first");
    EXPECT_EQ(job->loaded, 1);
    // Written anew: the new text, not the one read before.
    zlt::test::write_file("cache/d.json", "second");
    auto again = locals.get_item_to_read("cache/d.json");
    // It is the same job, reset in place, so the earlier handle loses the text "first" too. Text
    // and loaded are cleared when the job is taken, before any worker runs it.
    EXPECT_EQ(again.item, job.item);
    EXPECT_EQ(again->loaded, 0);
    EXPECT_EQ(again->text, "");
    worker.run(&*again);
    EXPECT_EQ(again->text, "second");
    // Gone since: no old text stands in for it.
    std::filesystem::remove("cache/d.json");
    again = locals.get_item_to_read("cache/d.json");
    worker.run(&*again);
    // This read fails, so the fields keep the cleared state from the line that took the job;
    // without that reset, "second" would still be there.
    EXPECT_EQ(again->loaded, 0);
    EXPECT_EQ(again->text, "");
    // Taking the path four times has left one entry, so reading again does not make the pool grow.
    EXPECT_EQ(locals.by_name.size(), 1u);
}
