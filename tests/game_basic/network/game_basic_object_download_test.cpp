/*
 * Checks download jobs end to end: a job is queued on the scene's background worker, its requests
 * pass through the HTTP object to a scripted local server, and stored files, counters, progress
 * and log text are compared with what was asked for. The test thread plays the main thread, so
 * nothing moves unless it keeps pumping the HTTP object and polling the worker. Server handlers
 * run beside that loop, which is why the values they share with a test are atomic. Files are
 * written to relative paths such as cache/, and expectations on whole directory listings also
 * catch leftovers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "game_basic/network/game_basic_network_test_support.h"
#include "game_basic/network/game_basic_object_download.h"
#include "game_basic/network/game_basic_object_http.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "graphics/support/image_writer.h"

using zlt::game_basic::Game_basic_object_download;
using zlt::game_basic::Game_basic_object_http;
using zlt::game_basic::Game_basic_root_scene;
using Info = Game_basic_object_download::Download_info;
using Kind = Game_basic_object_download::Content_kind;
using namespace zlt::test;

namespace {

// The search resumes one character after the last hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Every file below a directory; a temporary left behind would show here.
std::vector<std::string> files_below(const std::string& directory) {
    std::vector<std::string> names;
    // The iterator's constructor throws on a missing directory; an empty list lets a test state
    // that nothing was stored even when the directory was never made.
    if (!std::filesystem::exists(directory)) return names;
    for (auto& entry : std::filesystem::recursive_directory_iterator(directory))
        if (entry.is_regular_file()) names.push_back(entry.path().generic_string());
    // Directory iteration has no defined order, so sorting is what lets callers compare the result
    // with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// The root scene with its background worker running and HTTP over Asio, and
// the "http" and "download" objects as the project player wires them; this
// thread plays the main thread's frames.
struct Game_basic_object_download_test : ::testing::Test {
    // The download object is given its HTTP object by hand through a plain pointer, so both have
    // to exist before a test adds a job.
    void SetUp() override {
        ASSERT_TRUE(scene.get_worker().init(0, 16));
        scene.set_http_service_maker([] { return std::make_unique<zlt::network::HTTP_boost_asio>(); });
        http = scene.get_default_object<Game_basic_object_http>();
        download = scene.get_default_object<Game_basic_object_download>();
        download->http = http;
    }

    // Frames until every job has ended.
    bool run_jobs(int limit_ms = 60000) {
        // The condition does work as well as testing: pump steps only the HTTP object, so the
        // worker has to be polled from here on each turn. False means the time limit passed with a
        // job still listed, which is why callers assert the result.
        return pump(
            *http,
            [&] {
                scene.get_worker().poll();
                return download->get_job_count() == 0;
            },
            limit_ms);
    }

    // The kind is left at the default of Info; a test that wants the content checked uses the
    // overload below.
    Info web(const std::string& url, const std::string& path, std::map<std::string, std::string> params = {}) {
        Info info;
        info.from_web = 1;
        info.source = url;
        info.local_path = path;
        info.params = std::move(params);
        return info;
    }

    // Chosen when the third argument is a Kind value; a braced list of pairs goes to the overload
    // with parameters instead.
    Info web(const std::string& url, const std::string& path, Kind::Enum kind) {
        Info info = web(url, path);
        info.kind = kind;
        return info;
    }

    Game_basic_root_scene scene;
    Game_basic_object_http* http = nullptr;
    Game_basic_object_download* download = nullptr;
};

// Queues 25 files in one job and lets the server itself measure how many requests overlap. The
// peak is only bounded from above, so a slow machine that never reaches ten still passes.
TEST_F(Game_basic_object_download_test, never_more_than_ten_requests_outstanding) {
    std::atomic<int> now{0}, most{0};
    Test_http_server server([&](const std::string& request) {
        int running = ++now;
        // Raises the shared maximum without a lock. A failed exchange reloads seen with the
        // current maximum, so the loop ends once this thread has stored its value or another has
        // stored one at least as high.
        int seen = most.load();
        while (running > seen && !most.compare_exchange_weak(seen, running)) {
        }
        // Holding each request for a while makes neighbours overlap; with instant answers the
        // measured peak would say little about the limit.
        wait_ms(40);
        // The count drops before the answer leaves. Were it still raised then, a request sent to
        // fill the freed place could be counted beside the old one and show eleven.
        --now;
        // Skips the four characters of "GET " and reads to the next space, so the query mark stays
        // in: "GET /f0? HTTP/1.0" gives "/f0?".
        std::string path = request.substr(4, request.find(' ', 4) - 4);
        return reply({http_ok("body of " + path)});
    });
    std::vector<Info> list;
    for (int i = 0; i < 25; ++i)
        list.push_back(web(server.url("/f" + std::to_string(i)), "cache/f" + std::to_string(i) + ".txt"));
    download->add_download_job(list);
    // The count is of jobs, not files: 25 entries added in one call are one job.
    EXPECT_EQ(download->get_job_count(), 1u);
    ASSERT_TRUE(run_jobs());
    EXPECT_LE(most.load(), 10);
    EXPECT_EQ(server.requests().size(), 25u);
    EXPECT_EQ(download->error_count.load(), 0);
    EXPECT_EQ(download->in_flight.load(), 0);
    EXPECT_FLOAT_EQ(scene.get_job_progress(), 1.0f);
    // The expected text ends in "?" because the request carries a query mark even with no
    // parameters, and the handler echoes it.
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(read_file("cache/f" + std::to_string(i) + ".txt"), "body of /f" + std::to_string(i) + "?");
    EXPECT_EQ(files_below("cache").size(), 25u);
    EXPECT_NE(log_text().find("Debug : start download. from_web = 1, source = " + server.url("/f0") +
                              ", local_path = cache/f0.txt\n"),
              std::string::npos);
}

TEST_F(Game_basic_object_download_test, progress_counts_files_arrived_not_requests_sent) {
    // Eight stays below the limit of ten, so all requests can be at the server while every answer
    // is held. Eighths are also exact in binary floating point, which the equality test in the
    // loop below relies on.
    const int total = 8;
    // Answer i waits until more than i answers are released.
    std::atomic<int> released{0};
    Test_http_server server([&](const std::string& request) {
        // stoi stops at the first character that is no digit, so "3? HTTP/1.0" yields 3. With
        // released at k, answers 0 to k - 1 may go.
        const int i = std::stoi(request.substr(std::string("GET /f").size()));
        while (released.load() <= i) wait_ms(1);
        return reply({http_ok("file " + std::to_string(i))});
    });
    // Lets held answers go before the server joins them, however the test ends.
    struct Release_all {
        std::atomic<int>& released;
        // The value is far above any index, so no handler keeps waiting. The guard is declared
        // after the server and therefore destroyed before it, even when a failed assertion leaves
        // the test early.
        ~Release_all() { released.store(1 << 20); }
    } release_all{released};
    std::vector<Info> list;
    for (int i = 0; i < total; ++i)
        list.push_back(web(server.url("/f" + std::to_string(i)), "cache/f" + std::to_string(i)));
    download->add_download_job(list);

    // Every request is out, nothing has come back: nothing to show yet.
    ASSERT_TRUE(pump(*http, [&] { return server.requests().size() == static_cast<size_t>(total); }));
    // The condition is never true, so this pumps for the full 20 ms and returns false, which is
    // ignored. It gives a wrong early rise in progress time to appear.
    pump(*http, [] { return false; }, 20);
    EXPECT_FLOAT_EQ(scene.get_job_progress(), 0.0f);

    for (int k = 1; k <= total; ++k) {
        released.store(k);
        const float wanted = static_cast<float>(k) / total;
        ASSERT_TRUE(pump(*http, [&] {
            // Progress has to be read before the files are counted. A file stored between the two
            // reads then only raises the right-hand side; in the other order it could make a
            // correct progress value look too high.
            const float p = scene.get_job_progress();
            const size_t stored = files_below("cache").size();
            EXPECT_LE(p, static_cast<float>(stored) / total) << k;
            // With three or fewer of the eight files stored, progress may be 3/8 at most, so it
            // must still be below one half.
            if (stored * 2 < static_cast<size_t>(total)) {
                EXPECT_LT(p, 0.5f) << k;
            }
            return p == wanted;
        })) << k;
    }
    ASSERT_TRUE(run_jobs());
    EXPECT_FLOAT_EQ(scene.get_job_progress(), 1.0f);
    EXPECT_EQ(download->error_count.load(), 0);
}

// Fifteen failing entries come before the good ones, more than the ten places there are. If a
// failure kept its place, the job would stall before reaching the five good files.
TEST_F(Game_basic_object_download_test, failures_free_their_places_and_are_counted) {
    Test_http_server server([&](const std::string& request) {
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        if (request.rfind("GET /bad", 0) == 0) return reply({"HTTP/1.0 500 Oops\r\nContent-Length: 0\r\n\r\n"});
        return reply({http_ok("good")});
    });
    std::vector<Info> list;
    for (int i = 0; i < 15; ++i)
        list.push_back(web(server.url("/bad" + std::to_string(i)), "cache/bad" + std::to_string(i),
                           {{"token", "Secret-token-7"}, {"user_id", "9"}}));
    for (int i = 0; i < 5; ++i) list.push_back(web(server.url("/good" + std::to_string(i)), "cache/good" + std::to_string(i)));
    auto first = download->add_download_job(list);
    ASSERT_TRUE(run_jobs());
    EXPECT_EQ(download->error_count.load(), 15);
    EXPECT_EQ(first->error_count.load(), 15);
    EXPECT_EQ(download->in_flight.load(), 0);
    EXPECT_EQ(files_below("cache"), (std::vector<std::string>{"cache/good0", "cache/good1", "cache/good2",
                                                               "cache/good3", "cache/good4"}));
    std::string log = log_text();
    EXPECT_EQ(count_of(log, "Error : download failed. from_web = 1, source = "), 15u);
    // The token travels in the parameters; no line shows them.
    EXPECT_EQ(log.find("Secret-token-7"), std::string::npos);
    EXPECT_EQ(log.find("user_id"), std::string::npos);

    // The object's count stays for its life; a later list adds to it, while
    // each job's handle counts that job alone.
    auto failing = download->add_download_job({web(server.url("/bad-again"), "cache/x")});
    // Info lists its destination before its source, the reverse of web(). The second entry thus
    // asks for the packaged resource "none/such", which does not exist, and is the one failure of
    // this job.
    auto mixed = download->add_download_job({web(server.url("/good-again"), "cache/y"), Info{0, "cache/z", "none/such", {}}});
    auto fine = download->add_download_job({web(server.url("/good-too"), "cache/w")});
    ASSERT_TRUE(run_jobs());
    // The 15 from the first list, one from failing, one from mixed and none from fine make 17.
    EXPECT_EQ(download->error_count.load(), 17);
    EXPECT_EQ(failing->error_count.load(), 1);
    EXPECT_EQ(mixed->error_count.load(), 1);
    EXPECT_EQ(fine->error_count.load(), 0);
    // The handle is still readable after its job has ended, and later jobs have not changed its
    // count.
    EXPECT_EQ(first->error_count.load(), 15);
}

// The answer has a body, "missing", which must not be stored as if it were the file. In the log,
// success = 1 says that an answer arrived; the failure shows in the status.
TEST_F(Game_basic_object_download_test, failed_answer_is_logged_with_success_status_and_headers_and_leaves_no_file) {
    Test_http_server server([](const std::string&) {
        return reply({"HTTP/1.0 404 Not Found\r\na: b\r\n\r\nmissing"});
    });
    // An older file at one of the two destinations shows that a failed download leaves an existing
    // copy alone.
    write_file("cache/old.png", "old whole file");
    download->add_download_job({web(server.url("/m.png"), "cache/new.png"), web(server.url("/m.png"), "cache/old.png")});
    ASSERT_TRUE(run_jobs());
    EXPECT_EQ(download->error_count.load(), 2);
    EXPECT_EQ(files_below("cache"), std::vector<std::string>{"cache/old.png"});
    EXPECT_EQ(read_file("cache/old.png"), "old whole file");
    EXPECT_NE(log_text().find("Error : download failed. from_web = 1, source = " + server.url("/m.png") +
                              ", local_path = cache/new.png, \nsuccess = 1, \nstatus = 404, \nheader = \na : b\n\n"),
              std::string::npos)
        << log_text();
}

// The status is 200 and only the body falls short, 1000 bytes of the 5000 announced, so the status
// alone cannot reveal the failure. The cut is tried both as a reset and as an ordinary close.
TEST_F(Game_basic_object_download_test, connection_cut_mid_body_leaves_no_file) {
    Test_http_server server([](const std::string& request) {
        std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n";
        Test_reply cut = reply({head, std::string(1000, 'x')}, Test_reply::reset);
        cut.pause_ms = 20;
        if (request.rfind("GET /close", 0) == 0) cut.end = Test_reply::close;
        return cut;
    });
    write_file("cache/kept.bin", "the old one");
    download->add_download_job({web(server.url("/reset"), "cache/cut.bin"), web(server.url("/close"), "cache/cut2.bin"),
                                web(server.url("/reset"), "cache/kept.bin")});
    ASSERT_TRUE(run_jobs());
    EXPECT_EQ(download->error_count.load(), 3);
    EXPECT_EQ(files_below("cache"), std::vector<std::string>{"cache/kept.bin"});
    EXPECT_EQ(read_file("cache/kept.bin"), "the old one");
}

// Answers framed as their path says: /close/<name> ends only by the close,
// /length/<name> has its Content-Length, /chunked/<name> comes in chunks;
// /half/<name> is /close/<name> with the second half of its body lost.
Test_http_server::Handler framed_by_path(const std::map<std::string, std::string>& bodies) {
    // The map is captured by value, so the handler does not depend on the caller's map staying
    // alive.
    return [bodies](const std::string& request) {
        // Relies on the query mark each request carries. "GET /half/0? HTTP/1.0" gives the path
        // "/half/0", from which come the framing "half" and the key "0".
        const std::string path = request.substr(4, request.find('?') - 4);
        const size_t slash = path.find('/', 1);
        const std::string framing = path.substr(1, slash - 1);
        const auto found = bodies.find(path.substr(slash + 1));
        if (found == bodies.end()) return reply({"HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n"});
        const std::string& body = found->second;
        if (framing == "length") return reply({http_ok(body)});
        if (framing == "chunked") {
            char size[16];
            // Chunk sizes are written in hexadecimal: a body of 22 bytes is announced as "16".
            std::snprintf(size, sizeof size, "%zx", body.size());
            return reply(
                {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", size, "\r\n", body, "\r\n0\r\n\r\n"});
        }
        // Neither form sends a length, so the receiver sees the same orderly end for a whole body
        // and for a half one. The content is all that can tell them apart.
        const std::string sent = framing == "half" ? body.substr(0, body.size() / 2) : body;
        return reply({"HTTP/1.0 200 OK\r\nServer: t\r\n\r\n", sent});
    };
}

TEST_F(Game_basic_object_download_test,
       an_answer_without_a_length_replaces_the_cached_file_only_when_whole_for_its_kind) {
    struct Row {
        const char* what;
        Kind::Enum kind;
        std::string whole;
    };
    const std::vector<Row> rows = {
        {"description", Kind::json, R"({"title": "Seven", "codes": [{"id": 1}]})"},
        {"code", Kind::json, R"({"name": "start.rb", "code": "x = 1\n"})"},
        {"PNG", Kind::image, zlt::test::grey_png(2, 2)},
        {"JPEG", Kind::image, zlt::test::grey_jpeg(8, 8)},
        {"TGA", Kind::image, zlt::test::tga_header(0, 0, 2, 0, 0, 2, 1, 32) + "bgrabgra"},
    };
    std::map<std::string, std::string> bodies;
    for (size_t i = 0; i < rows.size(); ++i) bodies[std::to_string(i)] = rows[i].whole;
    Test_http_server server(framed_by_path(bodies));

    // Cut short: the good copy stays, and where there was none, none comes.
    std::vector<Info> cut;
    // Two entries per row, one over an existing copy and one where there is none, so five rows
    // make the ten failures expected below.
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string name = std::to_string(i);
        write_file("cache/" + name, std::string("the good copy of the ") + rows[i].what);
        cut.push_back(web(server.url("/half/" + name), "cache/" + name, rows[i].kind));
        cut.push_back(web(server.url("/half/" + name), "cache/none/" + name, rows[i].kind));
    }
    auto cut_job = download->add_download_job(cut);
    ASSERT_TRUE(run_jobs());
    EXPECT_EQ(cut_job->error_count.load(), static_cast<int>(2 * rows.size()));
    // Each of these failures is also counted as cut, which keeps an incomplete body apart from a
    // bad status.
    EXPECT_EQ(cut_job->cut_count.load(), static_cast<int>(2 * rows.size()));
    // Nothing failed on the way: no status to blame.
    EXPECT_EQ(cut_job->first_status.load(), -1);
    const std::string log = log_text();
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string name = std::to_string(i);
        EXPECT_EQ(read_file("cache/" + name), std::string("the good copy of the ") + rows[i].what) << rows[i].what;
        EXPECT_NE(log.find("Error : download failed. from_web = 1, source = " + server.url("/half/" + name) +
                           ", local_path = cache/" + name +
                           ", \nsuccess = 1, \nstatus = 200, \nheader = \nServer : t\n, reason = cut\n"),
                  std::string::npos)
            << rows[i].what << "\n" << log;
    }
    EXPECT_FALSE(file_exists("cache/none"));
    // The listing is recursive, so a file left under cache/none would raise the total above the
    // number of rows.
    EXPECT_EQ(files_below("cache").size(), rows.size());

    // Whole, it replaces the copy.
    std::vector<Info> whole;
    for (size_t i = 0; i < rows.size(); ++i)
        whole.push_back(web(server.url("/close/" + std::to_string(i)), "cache/" + std::to_string(i), rows[i].kind));
    auto whole_job = download->add_download_job(whole);
    ASSERT_TRUE(run_jobs());
    EXPECT_EQ(whole_job->error_count.load(), 0);
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(read_file("cache/" + std::to_string(i)), rows[i].whole) << rows[i].what;
}

TEST_F(Game_basic_object_download_test, answers_with_a_length_and_unchecked_ones_are_stored_as_they_come) {
    struct Row {
        const char* what;
        std::string path;
        Kind::Enum kind;
        std::string stored;
    };
    // The explicit length of 28 keeps the bytes after the zero, which a plain literal would lose:
    // 8 for the object, 1 for the zero and 19 for the rest. The rows below read this map, so it
    // has to be filled first.
    std::map<std::string, std::string> bodies = {{"text", "not JSON, not an image"},
                                                 {"zero", std::string("{\"a\": 1}\0 and after the zero", 28)}};
    const std::vector<Row> rows = {
        // The length tells whole from cut, whatever the content.
        {"JSON with its length", "/length/text", Kind::json, bodies["text"]},
        {"image with its length", "/length/text", Kind::image, bodies["text"]},
        {"JSON in chunks", "/chunked/text", Kind::json, bodies["text"]},
        // Thumbnails and the like: taken as they come.
        {"unchecked without a length", "/half/text", Kind::unchecked, bodies["text"].substr(0, 11)},
        // The loader reads a text up to its first zero byte.
        {"JSON up to a zero byte", "/close/zero", Kind::json, bodies["zero"]},
    };
    Test_http_server server(framed_by_path(bodies));
    std::vector<Info> list;
    for (size_t i = 0; i < rows.size(); ++i)
        list.push_back(web(server.url(rows[i].path), "cache/" + std::to_string(i), rows[i].kind));
    // A packaged resource is read to its size.
    write_file("resources/pack.json", "not JSON");
    // Four values leave the kind at its default, so it is set afterwards. The text is not JSON,
    // yet it must be stored: the content check does not apply to a packaged resource.
    Info packaged{0, "cache/packaged", "pack.json", {}};
    packaged.kind = Kind::json;
    list.push_back(packaged);
    auto job = download->add_download_job(list);
    ASSERT_TRUE(run_jobs());
    EXPECT_EQ(job->error_count.load(), 0) << log_text();
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(read_file("cache/" + std::to_string(i)), rows[i].stored) << rows[i].what;
    EXPECT_EQ(read_file("cache/packaged"), "not JSON");
}

TEST_F(Game_basic_object_download_test, local_mode_skips_web_entries_but_copies_packaged_ones) {
    Test_http_server server([](const std::string&) { return reply({http_ok("web")}); });
    // The length of 11 covers "puts 1", the zero byte and "tail"; without it the string would end
    // at the zero and the copy would prove less.
    write_file("resources/system/codes/main.rb", std::string("puts 1\0tail", 11));
    download->set_local_mode(1);
    download->add_download_job({web(server.url("/a"), "cache/a"), web(server.url("/b"), "cache/b"),
                                Info{0, "system/codes/main.rb", "system/codes/main.rb", {}}});
    ASSERT_TRUE(run_jobs());
    // Skipped web entries must not even open a connection. They count neither as errors nor as
    // work left over, so progress still reaches 1.
    EXPECT_EQ(server.connection_count(), 0);
    EXPECT_EQ(download->error_count.load(), 0);
    EXPECT_FLOAT_EQ(scene.get_job_progress(), 1.0f);
    EXPECT_FALSE(file_exists("cache/a"));
    // Copied byte for byte, zero byte included.
    EXPECT_EQ(read_file("system/codes/main.rb"), std::string("puts 1\0tail", 11));
    EXPECT_EQ(log_text().find("Error"), std::string::npos);
}

// One entry fails on its source and two on their destination: a path that climbs out of the
// working directory and an absolute path. The last entry shows that the job carries on after them.
TEST_F(Game_basic_object_download_test, unreadable_resource_and_paths_outside_are_failures) {
    write_file("resources/pack.txt", "packed");
    download->add_download_job({Info{0, "cache/none", "no/such/resource", {}}, Info{0, "../escape.txt", "pack.txt", {}},
                                Info{0, (zlt::test::work_dir() + "/abs.txt"), "pack.txt", {}},
                                Info{0, "cache/ok.txt", "pack.txt", {}}});
    ASSERT_TRUE(run_jobs());
    EXPECT_EQ(download->error_count.load(), 3);
    EXPECT_EQ(files_below("cache"), std::vector<std::string>{"cache/ok.txt"});
    EXPECT_FALSE(file_exists("../escape.txt"));
    EXPECT_FALSE(file_exists("abs.txt"));
    std::string log = log_text();
    // A packaged resource has no HTTP answer, so the same log format shows zeros and an empty
    // header.
    EXPECT_NE(log.find("Error : download failed. from_web = 0, source = no/such/resource, local_path = cache/none, "
                       "\nsuccess = 0, \nstatus = 0, \nheader = \n\n"),
              std::string::npos)
        << log;
    // Here the source is readable and the destination is refused, which has its own message with a
    // reason.
    EXPECT_NE(log.find("Error : download file cannot save. from_web = 0, source = pack.txt, local_path = ../escape.txt, "
                       "reason = not a file path below the working directory\n"),
              std::string::npos)
        << log;
}

TEST_F(Game_basic_object_download_test, empty_list_ends_at_once_without_touching_progress) {
    // A value that is neither 0 nor 1 shows up both a reset and a jump to complete.
    scene.set_job_progress(0.25f);
    download->add_download_job({});
    EXPECT_EQ(download->get_job_count(), 1u);
    ASSERT_TRUE(run_jobs());
    EXPECT_FLOAT_EQ(scene.get_job_progress(), 0.25f);
}

TEST_F(Game_basic_object_download_test, stop_while_waiting_for_answers_returns) {
    Test_http_server server([](const std::string&) { return reply({}, Test_reply::hang); });
    download->add_download_job({web(server.url("/1"), "cache/1"), web(server.url("/2"), "cache/2"),
                                web(server.url("/3"), "cache/3")});
    // All three sent: the job now only waits for their answers.
    ASSERT_TRUE(pump(*http, [&] { return server.requests().size() == 3; }));
    EXPECT_EQ(download->get_job_count(), 1u);
    // No answer will ever come, so stop has to end the job without one. The test thread is not
    // pumping during the call, and the job must be gone as soon as it returns.
    download->stop();
    EXPECT_EQ(download->get_job_count(), 0u);
    EXPECT_TRUE(files_below("cache").empty());
}

TEST_F(Game_basic_object_download_test, stopped_job_that_has_not_started_fetches_nothing) {
    Test_http_server server([](const std::string&) { return reply({http_ok("x")}); });
    // Hold the worker with a job of its own so the download job waits in the queue.
    struct Blocker : zlt::system::Worker_job_base {
        std::atomic<int> release{0};
        // Occupies the worker until the test releases it; the flag is atomic because the two sides
        // are on different threads.
        int on_execute(Worker_thread&) override {
            while (release.load() == 0) wait_ms(1);
            return 0;
        }
    } blocker;
    // The blocker lives on this stack, so it has to be released before the test returns.
    scene.get_worker().add_job_to_queue(&blocker);
    download->add_download_job({web(server.url("/1"), "cache/1")});
    // The stop flag is set while the job is still queued. Releasing the blocker first would let
    // the job start and perhaps send its request before the flag was seen.
    for (auto& job : download->jobs) job.second->stop_requested.store(1);
    blocker.release.store(1);
    // A job stopped before it started must still run to its end and leave the list, or this would
    // time out.
    ASSERT_TRUE(run_jobs());
    EXPECT_EQ(server.connection_count(), 0);
    EXPECT_FALSE(file_exists("cache/1"));
}

}  // namespace
