/*
 * Fetches lists of entries in the background and stores each one under its local path.
 * add_download_job queues a job, whose on_execute gives every entry it starts a Response; web
 * answers reach it through http, while packaged resources are read and delivered on the spot.
 * on_response then writes the file or counts the failure. in_flight and error_count span all jobs,
 * while Job_result covers one and outlives it through shared ownership. Each raise of in_flight
 * must be matched by one on_response, because both the request limit and the end of a job wait on
 * it.
 */
#include "game_basic/network/game_basic_object_download.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <mutex>
#include <thread>

#include "game_basic/game_basic_file_replace.h"
#include "game_basic/game_basic_json_utility.h"
#include "game_basic/network/game_basic_object_http.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "graphics/image_file.h"
#include "network/http_utility.h"
#include "system/fstream_utility.h"
#include "system/logger.h"
#include "system/resource_reader.h"

namespace zlt::game_basic {

namespace {

void sleep_1ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// Names the entry without its params, so the log lines built from it do not show the query.
std::string describe(int32_t from_web, const std::string& source, const std::string& local_path) {
    return "from_web = " + std::to_string(from_web) + ", source = " + source + ", local_path = " + local_path;
}

// The whole packaged resource; false when it cannot be opened or read.
bool read_resource(const std::string& name, std::vector<unsigned char>& bytes) {
    system::Resource_reader resources;
    system::Resource_reader::Reader reader;
    if (!resources.get_reader_stream(name, reader)) return false;
    int64_t size = system::FStream_utility::get_file_size(*reader.stream);
    if (size < 0) return false;
    bytes.resize(static_cast<size_t>(size));
    if (size > 0) reader.stream->read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // A short read is a failure, while an empty resource succeeds without being read.
    return size == 0 || reader.stream->gcount() == static_cast<std::streamsize>(size);
}

}  // namespace

void Game_basic_object_download::Job_result::note_store_failure(const std::string& local_path,
                                                                 const std::string& reason) {
    std::lock_guard<std::mutex> hold(store_lock);
    // An empty store_path means no failure yet, so the first one stays. Path and reason are set
    // under one lock and therefore belong to the same entry.
    if (!store_path.empty()) return;
    store_path = local_path;
    store_reason = reason;
}

bool Game_basic_object_download::Job_result::get_store_failure(std::string& local_path, std::string& reason) {
    std::lock_guard<std::mutex> hold(store_lock);
    local_path = store_path;
    reason = store_reason;
    return !store_path.empty();
}

void Game_basic_object_download::Response::count_failure(int32_t status) {
    owner->error_count.fetch_add(1);
    if (!result) return;
    int32_t none = -1;
    // The exchange succeeds only while the value is still -1, so the first status stays: 404
    // followed by 500 leaves 404. It is stored before the job's error_count rises, so whoever sees
    // that count can already read the status.
    if (status >= 0) result->first_status.compare_exchange_strong(none, status);
    result->error_count.fetch_add(1);
}

void Game_basic_object_download::Response::log_failure(int ok, unsigned int status,
                                                       const std::map<std::string, std::string>& headers,
                                                       const char* reason) {
    std::string header_text;
    for (const auto& header : headers) header_text += header.first + " : " + header.second + "\n";
    std::string line = "download failed. " + describe(from_web, source, local_path) + ", \nsuccess = " +
                       std::to_string(ok) + ", \nstatus = " + std::to_string(status) + ", \nheader = \n" +
                       header_text;
    if (reason != nullptr) line += std::string(", reason = ") + reason;
    system::Logger::log(system::Log_type::Error, line);
}

// JSON is parsed in full just to see whether it parses, and the value is dropped. on_response asks
// this only for web answers whose headers do not frame the body.
bool Game_basic_object_download::is_whole(Content_kind::Enum kind, const std::vector<unsigned char>& body) {
    switch (kind) {
        case Content_kind::json: {
            // As the loader reads a text file: up to its first zero byte.
            const auto end = std::find(body.begin(), body.end(), 0);
            Json::Value ignored;
            return Game_basic_json_utility::parse(std::string(body.begin(), end), ignored);
        }
        case Content_kind::image: return graphics::Image_file::is_whole(body.data(), body.size());
        default: return true;
    }
}

void Game_basic_object_download::Response::on_response(int ok, unsigned int status,
                                                       const std::map<std::string, std::string>& headers,
                                                       const std::vector<unsigned char>& body) {
    // Only 200 is stored; any other status, even another success code, counts as a failure.
    // Packaged resources pass here because on_execute reports them as 200.
    if (ok != 0 && status == 200) {
        std::string reason;
        // A packaged resource is read to the size it has.
        if (from_web != 0 && !network::HTTP_utility::is_body_framed(headers) && !is_whole(kind, body)) {
            log_failure(ok, status, headers, "cut");
            // Counted apart from the status: the -1 passed next raises the error counts but leaves
            // first_status alone, since the server did answer.
            if (result) result->cut_count.fetch_add(1);
            count_failure(-1);
        } else if (!Game_basic_file_replace::write(local_path, body.data(), body.size(), false, false, &reason)) {
            system::Logger::log(system::Log_type::Error, "download file cannot save. " +
                                                             describe(from_web, source, local_path) +
                                                             ", reason = " + reason);
            if (result) result->note_store_failure(local_path, reason);
            count_failure(-1);
        }
    } else {
        log_failure(ok, status, headers, nullptr);
        // Capped so that a huge status cannot turn negative in the cast, which count_failure would
        // read as having no status to record.
        count_failure(static_cast<int32_t>(std::min<unsigned int>(status, INT32_MAX)));
    }
    // Before the place is freed: the job ends when none is taken, and its
    // last progress must count this answer.
    if (result) result->finished.fetch_add(1);
    owner->in_flight.fetch_sub(1);
}

void Game_basic_object_download::Worker_job_download::publish_progress() {
    // An empty list has a total of 0, so this also keeps the division below defined. With 3 of 4
    // entries finished the bar stands at 0.75.
    if (owner->root_scene == nullptr || total <= 0) return;
    owner->root_scene->set_job_progress(static_cast<float>(result->finished.load()) / static_cast<float>(total));
}

int Game_basic_object_download::Worker_job_download::on_execute(Worker_thread& thread) {
    // Either flag ends the job: its own, set by the owner's stop, or that of the worker thread
    // running it.
    auto stopping = [&] { return stop_requested.load() != 0 || thread.stop_requested.load() != 0; };
    // Requests taken are not files arrived: with ten in flight the bar would
    // be full before the first byte. Only what has finished counts.
    publish_progress();
    for (;;) {
        // Checked on every pass: a job stopped before it ran fetches nothing.
        if (stopping()) return 0;
        if (entries.empty()) {
            // The queue is empty but answers may still be due. The count covers the whole object,
            // so this also waits for requests left by other jobs. When stopping, the job leaves
            // without them; each Response keeps its own hold on the result, but its owner is a
            // plain pointer, so the object must outlive them.
            while (owner->in_flight.load() != 0 && !stopping()) {
                sleep_1ms();
                publish_progress();
            }
            publish_progress();
            return 0;
        }
        // The entry stays at the front of the queue and is tried again after the pause, once an
        // answer has freed a place.
        if (owner->in_flight.load() >= max_in_flight) {
            sleep_1ms();
            publish_progress();
            continue;
        }
        // A reference into the queue, valid until the pop_front at the end of this pass. The
        // response copies what it needs because its answer may come after that.
        const Download_info& entry = entries.front();
        auto response = std::make_shared<Response>();
        response->owner = owner;
        response->from_web = entry.from_web != 0 ? 1 : 0;
        response->source = entry.source;
        response->local_path = entry.local_path;
        response->kind = entry.kind;
        response->result = result;
        if (entry.from_web != 0) {
            // In local mode a web entry counts as finished without an error, so the bar still
            // fills although no file is written.
            if (owner->local_mode.load() == 0) {
                // Raised before the request goes out, as the answer may arrive on another thread
                // before send_request returns and would otherwise lower the count first.
                owner->in_flight.fetch_add(1);
                // Without an HTTP object the entry fails at once with status 0, through the same
                // path that gives its place back.
                if (owner->http != nullptr)
                    owner->http->send_request(entry.source, network::HTTP_method_type::GET, entry.params, response);
                else
                    response->on_response(0, 0, {}, {});
            } else {
                result->finished.fetch_add(1);
            }
        } else {
            // Nothing is awaited here, but on_response lowers the count for packaged entries too,
            // so it has to be raised first.
            owner->in_flight.fetch_add(1);
            std::vector<unsigned char> bytes;
            if (read_resource(entry.source, bytes))
                response->on_response(1, 200, {}, bytes);
            else
                response->on_response(0, 0, {}, {});
        }
        entries.pop_front();
        publish_progress();
    }
}

int Game_basic_object_download::Worker_job_download::on_end() {
    Game_basic_object_download* object = owner;
    // The mutex belongs to the owner, not to the job, so it can still be unlocked after the erase
    // below has destroyed the job.
    std::lock_guard<system::Mutex> hold(object->mutex);
    // Destroys this job; nothing of it is touched afterwards.
    object->jobs.erase(this);
    return 0;
}

Game_basic_object_download::Job_handle Game_basic_object_download::add_download_job(
    const std::vector<Download_info>& list) {
    // Held until the job is both in the map and queued. on_end takes the same lock, so even a job
    // that finishes at once finds its entry to erase.
    std::lock_guard<system::Mutex> hold(mutex);
    auto job = std::make_shared<Worker_job_download>();
    job->owner = this;
    // Shared by the job, its responses and the caller, so the counts remain readable after the job
    // has been erased.
    job->result = std::make_shared<Job_result>();
    for (const Download_info& entry : list) {
        job->entries.push_back(entry);
        ++job->total;
        system::Logger::log(system::Log_type::Debug,
                            "start download. " + describe(entry.from_web, entry.source, entry.local_path));
    }
    // The map owns the job and the worker receives only a raw pointer, so the entry must stay
    // until on_end removes it.
    jobs[job.get()] = job;
    if (root_scene != nullptr) root_scene->get_worker().add_job_to_queue(job.get());
    return job->result;
}

size_t Game_basic_object_download::get_job_count() {
    std::lock_guard<system::Mutex> hold(mutex);
    return jobs.size();
}

void Game_basic_object_download::stop() {
    // Kept for the whole wait, so another thread calling add_download_job blocks and queues its
    // job only after this returns.
    std::lock_guard<system::Mutex> hold(mutex);
    // All jobs are flagged before the wait begins, so those still queued leave at their first
    // check instead of fetching their entries in turn.
    for (auto& job : jobs) job.second->stop_requested.store(1);
    if (root_scene == nullptr) return;
    while (!jobs.empty()) {
        root_scene->get_worker().poll();
        // A worker that never started runs nothing, as the root scene's clear knows.
        if (root_scene->get_worker().started == 0) break;
        // Pauses only while jobs remain, so the last one to end adds no delay.
        if (!jobs.empty()) sleep_1ms();
    }
}

}  // namespace zlt::game_basic
