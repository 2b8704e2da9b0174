#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "game_basic/game_basic_object_base_template.h"
#include "game_basic/game_basic_object_http_response.h"
#include "system/mutex.h"
#include "system/worker_job_base_template.h"

namespace zlt::game_basic {

class Game_basic_object_http;

// Fills the local cache ("download"): one job per list on the root scene's
// background worker fetches each entry over HTTP (through "http") or from
// the packaged resources and writes it below the working directory. A file
// appears under its name only when it arrived whole.
class Game_basic_object_download : public Game_basic_object_base {
public:
    static const char* get_default_name() { return "download"; }

    // What an entry holds, as far as it tells a whole answer from one cut
    // short: an answer that gives no length (no Content-Length, not
    // chunked) ended only because the connection closed, which a dropped
    // connection does too. Such an answer replaces the file only when its
    // content is whole for its kind: JSON that parses as the loader reads
    // it, or an image that ends as its format ends.
    struct Content_kind {
        enum Enum { unchecked, json, image };
    };

    struct Download_info {
        // Non-zero: source is a URL fetched with GET; 0: a packaged resource name.
        int32_t from_web = 0;
        std::string local_path;
        std::string source;
        // Query of the GET; may carry the login token, so it is never logged.
        std::map<std::string, std::string> params;
        Content_kind::Enum kind = Content_kind::unchecked;
    };

    // What one job's entries came to; the caller of add_download_job keeps
    // it to judge that job alone. Raised by the worker and by the thread that
    // delivers answers.
    struct Job_result {
        std::atomic<int32_t> error_count{0};
        // Entries answered (stored or failed) or skipped: what the job's
        // progress counts, so the bar moves as files arrive.
        std::atomic<int32_t> finished{0};
        // The HTTP status of the first entry that failed, 0 when it got no
        // answer (refused, unreachable, no such resource), -1 while none
        // has; a file that cannot be written leaves it, and so does an
        // answer cut short.
        std::atomic<int32_t> first_status{-1};
        // Entries whose answer, without a length, was cut short.
        std::atomic<int32_t> cut_count{0};

        // The first entry that arrived but could not be written: its local
        // path and the system's reason. Kept once, by any thread.
        void note_store_failure(const std::string& local_path, const std::string& reason);
        // False while none has.
        bool get_store_failure(std::string& local_path, std::string& reason);

    private:
        std::mutex store_lock;
        std::string store_path;
        std::string store_reason;
    };
    using Job_handle = std::shared_ptr<Job_result>;

    class Worker_job_download : public system::Worker_job_base {
    public:
        int on_execute(Worker_thread& thread) override;
        int on_end() override;
        // The root scene's job progress: entries finished of total.
        void publish_progress();

        Game_basic_object_download* owner = nullptr;
        std::deque<Download_info> entries;
        int32_t total = 0;
        std::atomic<int32_t> stop_requested{0};
        Job_handle result;
    };

    // One entry's answer: written to local_path or counted as failed.
    class Response : public Game_basic_object_http_response {
    public:
        void on_response(int ok, unsigned int status, const std::map<std::string, std::string>& headers,
                         const std::vector<unsigned char>& body) override;
        // status: the answer's, 0 for none, -1 for a failure after the answer.
        void count_failure(int32_t status);
        // The failure line of an answer that is not stored, and why when
        // the answer itself did not say.
        void log_failure(int ok, unsigned int status, const std::map<std::string, std::string>& headers,
                         const char* reason);

        Game_basic_object_download* owner = nullptr;
        int32_t from_web = 0;
        std::string source;
        std::string local_path;
        Content_kind::Enum kind = Content_kind::unchecked;
        Job_handle result;
    };

    // Whether `body` is whole for `kind`; always for unchecked.
    static bool is_whole(Content_kind::Enum kind, const std::vector<unsigned char>& body);

    // Main thread: ends every job (they leave at their next 1 ms check) and
    // returns once the background worker has completed them.
    void stop() override;

    // Any thread: one job for the whole list (an empty list too); its
    // failures count in the handle and in error_count.
    Job_handle add_download_job(const std::vector<Download_info>& list);
    // Non-zero: web entries are skipped; packaged ones still run.
    void set_local_mode(int32_t flag) { local_mode.store(flag); }
    // Jobs not yet ended; non-zero while loading. Any thread.
    size_t get_job_count();

    // Most entries waiting for an answer at any time, over all jobs.
    static const int32_t max_in_flight = 10;

    Game_basic_object_http* http = nullptr;
    system::Mutex mutex;
    std::map<Worker_job_download*, std::shared_ptr<Worker_job_download>> jobs;
    std::atomic<int32_t> in_flight{0};
    // Failed or unwritable entries over the object's life, all jobs together.
    std::atomic<int32_t> error_count{0};
    std::atomic<int32_t> local_mode{0};
};

}  // namespace zlt::game_basic
