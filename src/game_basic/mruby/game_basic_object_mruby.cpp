/*
 * Hosts an mruby interpreter and runs its scripts on a worker thread, which takes compile, run,
 * call-back and frame jobs from a queue. Each step() polls that worker, checks how long script
 * code has been running and asks for a frame; a frame job serves such requests until another job
 * waits or the interpreter stops. The threads share the atomic clocks, the stop flag and cause,
 * the frame handover and the tables under the mutexes. init() has to come first. stop() sets the
 * flag, joins the worker, clears what may hold script values and closes the interpreter last.
 */
#include "game_basic/mruby/game_basic_object_mruby.h"

#include <mruby.h>
#include <mruby/hash.h>
#include <mruby/object.h>
#include <mruby/proc.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "game_basic/data/game_basic_object_resource_info.h"
#include "game_basic/mruby/game_basic_mruby_error.h"
#include "game_basic/mruby/game_basic_mruby_protect.h"
#include "game_basic/network/game_basic_object_http.h"
#include "game_basic/scene/game_basic_root_scene.h"
#include "mruby/mruby_stop_flag.h"
#include "mruby/mruby_wrapper.h"
#include "system/limits.h"
#include "system/logger.h"
#include "system/singleton.h"
#include "system/thread_system.h"

namespace zlt::game_basic {

using system::Log_type;
using system::Logger;

namespace {

constexpr unsigned channel_reserve = 64;
constexpr int int_callback_ids = 65536;
// 2 ms in 20 us steps.
constexpr int finishing_job_polls = 100;

void sleep_ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

int64_t now_ns() {
    // 0 means "not running": a clock at its epoch reads as 1.
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    return now != 0 ? now : 1;
}

std::string seconds_text(double seconds) {
    char text[32];
    // %g leaves out needless zeros: 5.0 reads "5" and 0.25 reads "0.25".
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

const char* phase_name(Game_basic_object_mruby::Phase phase) {
    using Phase = Game_basic_object_mruby::Phase;
    // The names complete the error text of wait_frames(), as in "inside the collision pass."
    switch (phase) {
        case Phase::frame_callbacks: return "the per-frame call-backs";
        case Phase::collisions: return "the collision pass";
        case Phase::world_step: return "the sprite step";
        case Phase::touches: return "the touch routing";
        default: return "the script frame";
    }
}

// A code's blocks keep its top-level variables. The interpreter leaves those
// of a run at the stack's base on the stack (for an interactive shell), where
// the next run overwrites them: give them a copy of their own once the run
// has ended.
void detach_top_level(mrb_state* mrb) {
    mrb_callinfo* base = mrb->c->cibase;
    // Away from the base frame another run is still going on below, and the base frame with its
    // variables belongs to that one.
    if (mrb->c->ci != base) return;
    struct REnv* env = mrb_vm_ci_env(base);
    if (env == nullptr) return;
    // The frame lets go of the environment before the copy is made, so the next run at the base
    // does not find the old one there.
    mrb_vm_ci_env_set(base, nullptr);
    mrb_env_unshare(mrb, env);
}

// Restores a value when the scope ends, also when a raise unwinds it.
template <class T>
class Restore {
public:
    // `value` is a copy, so it may be computed from `place` itself, as in frame_depth + 1. Nested
    // guards on one place undo each other in reverse order.
    Restore(T& place, T value) : place(place), saved(place) { place = value; }
    ~Restore() { place = saved; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& place;
    T saved;
};

}  // namespace

// ---- jobs ----

int Game_basic_object_mruby::Mruby_compile_job::on_execute(Worker_thread&) {
    // A stopping host gets no job_done() from here: stop() lowers the busy flag itself once the
    // worker is joined.
    if (host->is_stopping() || code == nullptr) return 0;
    Code* target = code;
    Game_basic_object_mruby* owner = host;
    Game_basic_mruby_protect::call(*host, "compile", [owner, target] { owner->compile(*target); });
    host->job_done();
    return 0;
}

int Game_basic_object_mruby::Mruby_job::on_execute(Worker_thread&) {
    // Queued before a stop, run after it: nothing may start once stopping.
    if (host->is_stopping()) return 0;
    host->run_step(code);
    host->job_done();
    return 0;
}

int Game_basic_object_mruby::Mruby_callback_job::on_execute(Worker_thread&) {
    // Unlike the other jobs this one goes on to its end while stopping, since the function has to
    // be released either way.
    if (!host->is_stopping()) {
        Function& call = function;
        // A call-back is held to the same time bound as a frame.
        Script_clock clock(*host, true);
        Game_basic_mruby_protect::call(*host, "call-back", [&call] { call(); });
    }
    // What it holds may be script values: let them go here, on the script thread.
    function.clear();
    host->job_done();
    return 0;
}

int Game_basic_object_mruby::Mruby_check_sync_job::on_execute(Worker_thread&) {
    if (host->is_stopping() || host->root_scene == nullptr) return 0;
    Game_basic_frame_handover& handover = host->root_scene->get_frame_handover();
    // The sync asks for the next frame as it lets this one go, so that frame
    // runs while the main thread draws. A queued job ends the run: jobs and
    // frames keep taking turns.
    Game_basic_object_mruby* owner = host;
    // Engine steps of the frame that reach the interpreter unprotected (the
    // fiber mode's store, say) may raise too, out of memory at worst.
    Game_basic_mruby_protect::call(*host, "script frame", [owner, &handover] {
        while (!owner->is_stopping()) {
            handover.begin_job_frame();
            // check_sync() gives false when no frame is asked for; the job then ends, and a later
            // step() queues a new one.
            if (!owner->check_sync() || owner->process.channel.has_queued_job()) break;
        }
    });
    // Outside the protected call, so it is also reached after a script error; queue_frame_job()
    // watches this state to tell whether the job is about to end.
    handover.end_frame_job();
    host->job_done();
    return 0;
}

// ---- lifecycle ----

Game_basic_object_mruby* Game_basic_object_mruby::from(mrb_state* mrb) {
    if (mrb == nullptr || mrb->ud == nullptr) return nullptr;
    // Relies on `ud` being the wrapper, whose owner init() sets before the first script runs.
    return static_cast<mruby::Mruby_wrapper*>(mrb->ud)->owner;
}

Game_basic_object_mruby::Game_basic_object_mruby() : wrapper(std::make_unique<mruby::Mruby_wrapper>()) {
    link->host = this;
    compile_jobs.reserve(1024);
    run_jobs.reserve(1024);
    callback_jobs.reserve(16);
}

Game_basic_object_mruby::~Game_basic_object_mruby() {
    {
        // Whoever uses the host through the link while holding this mutex is done before the
        // teardown starts; later holders find null.
        std::lock_guard<std::mutex> hold(link->mutex);
        link->host = nullptr;
    }
    // The flag comes before the join: a script in an endless loop would otherwise keep fin()
    // waiting.
    if (wrapper->mrb != nullptr) mruby::Mruby_stop_flag::set(wrapper->mrb);
    process.fin();
    worker_thread = nullptr;
    int_callbacks.clear();
    frame_functions.clear();
    script_api.reset();
    wrapper->close();
}

bool Game_basic_object_mruby::init() {
    // The script API goes before the interpreter it works on, here as in stop().
    script_api.reset();
    wrapper->close();
    fiber_mode = 0;
    running_since.store(0);
    // stop_past_bound() acts only while no cause is set, so a cause left from the last run would
    // switch the time bounds off.
    stop_cause.store(Stop_cause::none);
    stop_cause_reported = false;
    // The project's bounds and budget, handed in once as it is made.
    frame_seconds = root_scene != nullptr ? root_scene->get_limits().script_frame_seconds
                                          : system::Limits().script_frame_seconds;
    if (!wrapper->open(root_scene != nullptr ? root_scene->get_memory_budget() : nullptr)) return false;
    // Scripts find their host through the wrapper from the first run on.
    wrapper->owner = this;
    wrapper->error_callback = &Game_basic_object_mruby::error_handler;
    wrapper->error_callback_data = this;
    process.fin();
    // Set before process.init() makes the thread, as the stack size of a thread is fixed when it
    // starts.
    process.channel.thread_stack_bytes = script_thread_stack_bytes;
    if (!process.init(channel_reserve)) {
        Logger::log(Log_type::Error, "mruby: the script worker cannot start.");
        return false;
    }
    worker_thread = process.channel.threads.empty() ? nullptr : process.channel.threads[0].get();
    return true;
}

void Game_basic_object_mruby::stop() {
    // A running script leaves the virtual machine at its next poll; waits end.
    if (wrapper->mrb != nullptr) mruby::Mruby_stop_flag::set(wrapper->mrb);
    process.fin();
    worker_thread = nullptr;
    // No frame comes from a joined worker: the loading states that follow do not wait for one.
    if (root_scene != nullptr) {
        root_scene->get_frame_handover().set_frame_expected(false);
        root_scene->get_frame_handover().set_worker_busy(false);
    }
    // The worker is joined: these may hold script values of the interpreter
    // that goes next.
    int_callbacks.clear();
    // Spare nodes count as well: the swap in take_int_callback() leaves in a node whatever
    // function the caller's variable held before.
    spare_callback_nodes.clear();
    {
        std::lock_guard<system::Mutex> hold(frame_function_mutex);
        frame_functions.clear();
    }
    script_api.reset();
    wrapper->close();
}

void Game_basic_object_mruby::step() {
    process.channel.poll();
    // Checked from this side, because a worker stuck in a script cannot look at its own clock.
    check_frame_time();
    if (root_scene == nullptr) return;
    Game_basic_frame_handover& handover = root_scene->get_frame_handover();
    // The request has to stand before the job is queued; a frame job that finds none ends at once.
    handover.request_frame();
    queue_frame_job(handover);
    handover.set_frame_expected(is_worker_busy());
}

void Game_basic_object_mruby::queue_job(system::Process::Worker_job_process* job) {
    // Raised before the job is visible to the worker: a quick job could otherwise lower the flag
    // first and leave it raised with nothing to do.
    if (root_scene != nullptr) root_scene->get_frame_handover().set_worker_busy(true);
    process.channel.add_job_to_queue(job);
}

void Game_basic_object_mruby::job_done() {
    // step() only notes the cause and stops the interpreter; the report is made here, on the
    // script thread.
    report_stop_cause();
    if (root_scene == nullptr || process.channel.has_queued_job()) return;
    Game_basic_frame_handover& handover = root_scene->get_frame_handover();
    handover.set_worker_busy(false);
    // Queued meanwhile: busy again (a job queued in between at worst lets
    // one drawn frame go on without waiting for its script frame).
    if (process.channel.has_queued_job()) handover.set_worker_busy(true);
}

void Game_basic_object_mruby::queue_frame_job(Game_basic_frame_handover& handover) {
    if (process.channel.started == 0) return;
    // The last frame job saw its flag lowered a moment ago and either runs
    // the next frame or ends, or the last job has just ended with none after
    // it: waiting for that (well under a millisecond) keeps one script frame
    // per frame instead of every other one.
    for (int i = 0; i < finishing_job_polls && !process.channel.is_idle() &&
                    (handover.frame_job_finishing() || !handover.is_worker_busy());
         ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        process.channel.poll();
    }
    // The worker is still at a longer job. The request stays open, so a frame job that is running,
    // or a blocking call that waits for frames, can take it.
    if (!process.channel.is_idle()) return;
    std::lock_guard<system::Mutex> hold(mutex);
    queue_job(queue_record(frame_jobs));
}

template <class Job>
Job* Game_basic_object_mruby::queue_record(system::Array_pool<Job>& pool) {
    // Callers such as add_code() already hold this mutex, so system::Mutex has to allow a second
    // lock by the same thread.
    std::lock_guard<system::Mutex> hold(mutex);
    typename system::Array_pool<Job>::Reference reference = pool.new_item();
    reference->host = this;
    reference->process = &process;
    // The local reference ends with this function, and the pointer returned owns nothing; the
    // reference stored in the record remains.
    reference->self = reference;
    return reference.item;
}

// ---- codes ----

Game_basic_object_mruby::Code* Game_basic_object_mruby::find_or_insert(const std::string& name) {
    std::lock_guard<system::Mutex> hold(mutex);
    auto found = codes.find(name);
    // Queued jobs keep this address, so `codes` needs a container whose elements stay where they
    // are when others are added.
    if (found != codes.end()) return &found->second;
    Code& code = codes[name];
    code.name = name;
    code.code.name = name;
    return &code;
}

void Game_basic_object_mruby::add_code(const std::string& name, const std::string& text) {
    std::lock_guard<system::Mutex> hold(mutex);
    // The first entry under a name stays. A second text is ignored and queues nothing, also when
    // run_code() or run_immediately() made the entry without a source.
    if (codes.find(name) != codes.end()) return;
    Code& code = codes[name];
    code.name = name;
    code.code.name = name;
    code.source = text;
    Mruby_compile_job* job = queue_record(compile_jobs);
    job->code = &code;
    queue_job(job);
}

void Game_basic_object_mruby::run_code(const std::string& name) {
    // The code need not be compiled at this point; run_step() looks for its procedure when the job
    // runs and skips a code that has none.
    Code* code = find_or_insert(name);
    std::lock_guard<system::Mutex> hold(mutex);
    Mruby_job* job = queue_record(run_jobs);
    job->code = code;
    queue_job(job);
}

void Game_basic_object_mruby::compile(Code& code) {
    if (code.compiled != 0) return;
    // Tried once, whatever the parse does (it may raise out of memory).
    code.compiled = 1;
    struct Parse_scope {
        Game_basic_object_mruby& host;
        // While the depth is above zero, fire_on_error() only notes that errors came. The
        // destructor lowers it again also when a raise leaves the parse.
        explicit Parse_scope(Game_basic_object_mruby& host) : host(host) { ++host.parse_depth; }
        ~Parse_scope() {
            host.wrapper->code_name.clear();
            --host.parse_depth;
        }
    };
    {
        Parse_scope scope(*this);
        // A compile is no script frame: its time is not the game's, but it
        // has a bound of its own.
        Script_clock clock(*this, false);
        Compile_clock compile_clock(*this);
        wrapper->code_name = code.name;
        wrapper->parse(code.source, code.code);
    }
    // All of this parse's errors are in the record now: one report.
    if (parse_depth == 0 && parse_reported) {
        parse_reported = false;
        fire_on_error();
    }
}

void Game_basic_object_mruby::run_step(Code* code) {
    mrb_state* mrb = get_mrb();
    if (mrb == nullptr) return;
    if (!is_stopping() && code != nullptr && code->code.proc != nullptr) {
        // A code run from inside another one gives `running` and `current_code` back to the outer
        // run when it ends.
        Restore<int> running(wrapper->running, 1);
        Restore<mruby::Mruby_code*> current(wrapper->current_code, &code->code);
        RProc* proc = code->code.proc;
        Script_clock clock(*this, true);
        Game_basic_mruby_protect::call(*this, code->name.c_str(), [this, mrb, proc] {
            mrb_top_run(mrb, proc, mrb_nil_value(), 0);
            detach_top_level(mrb);
            check_exception();
        });
    }
    // Looks once more outside the protected call, so no exception is left behind when a raise cut
    // the steps above short.
    check_exception();
}

// Runs on the calling thread with no job in between.
void Game_basic_object_mruby::run_immediately(const std::string& name) { run_step(find_or_insert(name)); }

void Game_basic_object_mruby::compile_immediately() {
    std::lock_guard<system::Mutex> hold(mutex);
    // Walks the pool's slots instead of the queue. The jobs stay queued and do nothing when their
    // turn comes, because compile() returns for a code that was tried before.
    for (uint32_t i = 0; i < compile_jobs.slot_count(); ++i) {
        if (compile_jobs.infos[i].live != 1) continue;
        Code* code = compile_jobs.item_at(i).code;
        // A code whose job ran is compiled: again would report its errors twice.
        if (code == nullptr || code->compiled != 0) continue;
        Game_basic_mruby_protect::call(*this, "compile", [this, code] { compile(*code); });
    }
}

void Game_basic_object_mruby::process_codes_on_load() {
    auto* resources = root_scene != nullptr
                          ? static_cast<Game_basic_object_resource_info*>(root_scene->find_object("resource_info"))
                          : nullptr;
    while (!is_stopping() && !load_codes.empty()) {
        // Out first: the code may itself ask for a load.
        const std::string name = load_codes.front();
        load_codes.pop_front();
        // Without resources, and for a name they do not know, the entry is dropped, so the loop
        // still empties the list.
        if (resources == nullptr) continue;
        auto found = resources->codes.find(name);
        if (found == resources->codes.end()) continue;
        // The key is the id text, a space and the name: "12" and "a" give "12 a". A code not
        // compiled by then is passed over.
        run_step(find_or_insert(found->second.code_id_text + " " + name));
    }
    job_queue.step();
}

// ---- frames ----

bool Game_basic_object_mruby::may_nest_frames() const {
    // A nested frame runs every phase again. In the middle of the call-backs, the collision pass,
    // the sprite step or the touch routing it would start the same walk anew inside itself.
    return phase == Phase::idle || phase == Phase::fiber_step || phase == Phase::responses;
}

bool Game_basic_object_mruby::check_sync() {
    // Taking the request uses it up, so one request gives one frame, whether the frame job or a
    // blocking call takes it.
    if (root_scene == nullptr || !root_scene->get_frame_handover().take_request()) return false;
    Restore<int> depth(frame_depth, frame_depth + 1);
    {
        // Sets the phase to what it already is; the point is the way back, since run_frame() moves
        // it on and a blocking call needs its own phase again afterwards.
        Restore<Phase> outer(phase, phase);
        // The clock ends with this block, so the wait for the hand-over below does not count as
        // script time.
        Script_clock clock(*this, true);
        run_frame();
    }
    frame_count.fetch_add(1, std::memory_order_relaxed);
    wait_for_hand_over();
    return true;
}

void Game_basic_object_mruby::wait_frames(const boost::function<bool()>& done) {
    if (!may_nest_frames())
        throw Game_basic_mruby_error(std::string("a blocking call cannot wait for frames inside ") +
                                     phase_name(phase) + ".");
    // Every level keeps its frames on the worker's stack, whose size is fixed, hence the limit.
    if (frame_depth >= frame_depth_limit)
        throw Game_basic_mruby_error("blocking calls nested " + std::to_string(frame_depth) +
                                     " frames deep: no further nesting.");
    // Waiting is not script time. When the wait is over, the code after the blocking call gets the
    // full bound again.
    Script_clock clock(*this, false);
    // `done` is asked before each frame: a result that is already there costs no frame. The sleep
    // is for the turns in which no frame was requested.
    while (!is_stopping() && !done()) {
        if (!check_sync()) sleep_ms();
    }
}

void Game_basic_object_mruby::run_frame() {
    phase = Phase::frame_callbacks;
    if (script_api && !is_stopping()) script_api->run_frame_callbacks();

    phase = Phase::fiber_step;
    RClass* fiber_class = get_fiber_class();
    if (fiber_class != nullptr && !is_stopping()) {
        const int previous = set_fiber_mode(1);
        Game_basic_mruby_protect::funcall(*this, mrb_obj_value(fiber_class), "step", 0, nullptr);
        // Reached after a script error in a fiber as well, because the call above is protected.
        set_fiber_mode(previous);
    }

    world::World_scene* world = root_scene->get_second_world();
    // Without a second world the three phases are left out, and touches stay with the root scene
    // for a later frame.
    if (world != nullptr && !is_stopping()) {
        phase = Phase::collisions;
        // One protected call covers all spaces: a raise in one of them ends the pass for this
        // frame, and the sprite step still follows.
        Game_basic_mruby_protect::call(*this, "collision pass", [world] {
            for (auto& entry : world->spaces) {
                world->collision_scene.current_space_index = entry.second->index;
                world->collision_scene.collision_detection_all<world::World_scene::Collision_behavior>();
            }
        });
        phase = Phase::world_step;
        Game_basic_mruby_protect::call(*this, "sprite step", [world] {
            // The sprites move after the collision pass, so collisions are found at the positions
            // from before this step. A raise in step() also leaves out check_destroy() for this
            // frame.
            world->step();
            world->check_destroy();
        });
        phase = Phase::touches;
        deliver_touches();
    }

    phase = Phase::responses;
    deliver_responses();
}

void Game_basic_object_mruby::deliver_touches() {
    world::World_scene* world = root_scene->get_second_world();
    Game_basic_root_scene::Event event;
    while (!is_stopping() && root_scene->take_touch_event(event)) {
        // Other kinds have been taken off the queue by now and are dropped.
        if (event.kind != 1) continue;
        framework::Event_touch touch = event.touch;
        // Protected one by one, so an error in one touch does not lose those behind it.
        Game_basic_mruby_protect::call(*this, "touch", [world, &touch] { world->touch_input(touch); });
    }
}

void Game_basic_object_mruby::deliver_responses() {
    auto* http = static_cast<Game_basic_object_http*>(root_scene->find_object("http"));
    if (http != nullptr && !is_stopping())
        Game_basic_mruby_protect::call(*this, "HTTP responses", [http] { http->process_response(); });
    // Taken out one at a time: a function may block, and the frames it runs
    // go on with the rest in order.
    while (!is_stopping()) {
        Function function;
        {
            std::lock_guard<system::Mutex> hold(frame_function_mutex);
            if (frame_functions.empty()) break;
            // Moved out under the lock and called without it, so the function may itself add frame
            // functions; those run in this same loop, within the same frame.
            function.swap(frame_functions.front());
            frame_functions.pop_front();
        }
        Game_basic_mruby_protect::call(*this, "frame function", [&function] { function(); });
    }
}

void Game_basic_object_mruby::wait_for_hand_over() {
    Script_clock clock(*this, false);
    // The first argument tells the outermost frame from one nested in a blocking call. The
    // function lets the wait end when the host is stopping.
    root_scene->get_frame_handover().hand_over(frame_depth == 1, [this] { return is_stopping(); });
}

void Game_basic_object_mruby::clear_step_request() {
    if (root_scene != nullptr) root_scene->get_frame_handover().clear_request();
}

void Game_basic_object_mruby::add_callback(const Function& function) {
    if (!function) return;
    std::lock_guard<system::Mutex> hold(mutex);
    Mruby_callback_job* job = queue_record(callback_jobs);
    // Filled in before queue_job(), since the worker may start the job at once.
    job->function = function;
    queue_job(job);
}

void Game_basic_object_mruby::add_frame_function(const Function& function) {
    if (!function) return;
    std::lock_guard<system::Mutex> hold(frame_function_mutex);
    frame_functions.push_back(function);
}

int Game_basic_object_mruby::add_int_callback(const Function& function) {
    // Runs through 1 to 65536 and starts again: 65536 % 65536 + 1 is 1. So 0 is not given out.
    int_callback_counter = (int_callback_counter % int_callback_ids) + 1;
    auto found = int_callbacks.find(int_callback_counter);
    if (found != int_callbacks.end()) {
        found->second = function;
    } else if (!spare_callback_nodes.empty()) {
        // A node taken out earlier goes back in under a new key, which saves an allocation per
        // call-back. A key may be changed only while its node is outside the map.
        auto node = std::move(spare_callback_nodes.back());
        spare_callback_nodes.pop_back();
        node.key() = int_callback_counter;
        node.mapped() = function;
        int_callbacks.insert(std::move(node));
    } else {
        int_callbacks.emplace(int_callback_counter, function);
    }
    return int_callback_counter;
}

bool Game_basic_object_mruby::take_int_callback(int id, Function& out) {
    auto found = int_callbacks.find(id);
    if (found == int_callbacks.end()) return false;
    // An id works once: the entry leaves the map here, and a second call with the same id gives
    // false with `out` untouched.
    auto node = int_callbacks.extract(found);
    out.swap(node.mapped());
    // Enough for the fibers of a busy frame; more would only be held memory.
    if (spare_callback_nodes.size() < 1024) spare_callback_nodes.push_back(std::move(node));
    return true;
}

int Game_basic_object_mruby::set_fiber_mode(int mode) {
    // The caller gets the old mode to put back later, as run_frame() does around the fiber step.
    const int previous = fiber_mode;
    fiber_mode = mode;
    if (script_api && get_mrb() != nullptr) script_api->store_fiber_mode(mode);
    return previous;
}

RClass* Game_basic_object_mruby::get_fiber_class() const {
    return script_api ? script_api->get_fiber_class() : nullptr;
}

// ---- bounds ----

Game_basic_object_mruby::Script_clock::Script_clock(Game_basic_object_mruby& host, bool running)
    : since(host.running_since), was_running(host.running_since.load(std::memory_order_relaxed) != 0) {
    // A run inside a run goes on with the outer one's time.
    if (!running)
        since.store(0, std::memory_order_release);
    else if (!was_running)
        since.store(now_ns(), std::memory_order_release);
}

Game_basic_object_mruby::Script_clock::~Script_clock() {
    // Three endings: the outermost clock sets 0; a pause inside a run finds 0 and starts the time
    // afresh; a run inside a run finds the outer time and leaves it. A frame begun at second 10
    // that pauses from 12 to 100 goes on with a start of 100.
    if (!was_running)
        since.store(0, std::memory_order_release);
    else if (since.load(std::memory_order_relaxed) == 0)
        since.store(now_ns(), std::memory_order_release);
}

Game_basic_object_mruby::Compile_clock::Compile_clock(Game_basic_object_mruby& host)
    : since(host.compiling_since), outermost(host.compiling_since.load(std::memory_order_relaxed) == 0) {
    // A compile started by another one shares the outer one's time, so nesting does not stretch
    // the bound.
    if (outermost) since.store(now_ns(), std::memory_order_release);
}

Game_basic_object_mruby::Compile_clock::~Compile_clock() {
    if (outermost) since.store(0, std::memory_order_release);
}

std::shared_ptr<system::Memory_budget> Game_basic_object_mruby::get_memory_budget() const {
    return wrapper->get_memory_budget();
}

std::string Game_basic_object_mruby::frame_too_long_text(double seconds) {
    return "the game stopped responding: its scripts ran for more than " + seconds_text(seconds) +
           " s without ending a frame (script_frame_seconds of the limits in conf/conf.json).";
}

std::string Game_basic_object_mruby::compile_too_long_text(double seconds) {
    return "the game's code took more than " + seconds_text(seconds) +
           " s to compile (script_frame_seconds of the limits in conf/conf.json).";
}

bool Game_basic_object_mruby::stop_past_bound(const std::atomic<int64_t>& since_ns, Stop_cause cause,
                                               const std::string& what) {
    const int64_t since = since_ns.load(std::memory_order_acquire);
    // 0 means that nothing is running. The first cause stands: once one is set, neither bound
    // fires again until init().
    if (since == 0 || wrapper->mrb == nullptr || stop_cause.load() != Stop_cause::none) return false;
    // With frame_seconds at 5 the bound is 5e9 ns; a run of exactly that length still passes.
    if (static_cast<double>(now_ns() - since) <= frame_seconds * 1e9) return false;
    // Stored before the flag is set: the worker leaves the virtual machine because of the flag and
    // must then find the cause in job_done().
    stop_cause.store(cause);
    Logger::log(Log_type::Error, "mruby: " + what + " ran " + seconds_text(frame_seconds) + " s without ending" +
                                     (cause == Stop_cause::frame_too_long ? " its frame" : "") +
                                     "; the interpreter is stopped.");
    mruby::Mruby_stop_flag::set(wrapper->mrb);
    return true;
}

bool Game_basic_object_mruby::check_frame_time() {
    // compile() pauses the script clock, so a compile inside a frame is measured by its own clock
    // alone.
    return stop_past_bound(compiling_since, Stop_cause::compile_too_long, "a compile") ||
           stop_past_bound(running_since, Stop_cause::frame_too_long, "script code");
}

void Game_basic_object_mruby::report_stop_cause() {
    const Stop_cause cause = stop_cause.load();
    if (stop_cause_reported || cause == Stop_cause::none) return;
    // Set first, so the later jobs of a stopped interpreter do not report the cause again.
    stop_cause_reported = true;
    report_error(cause == Stop_cause::compile_too_long ? compile_too_long_text(frame_seconds)
                                                       : frame_too_long_text(frame_seconds),
                 true);
}

// ---- errors ----

void Game_basic_object_mruby::error_handler(const std::string& text, void* host) {
    if (host != nullptr) static_cast<Game_basic_object_mruby*>(host)->report_error(text, true);
}

void Game_basic_object_mruby::set_error_happend(const std::string& text) { report_error(text, false); }

void Game_basic_object_mruby::report_error(const std::string& text, bool to_engine_log) {
    if (error_text.size() < error_text_limit) {
        // Takes as much as still fits: with 3 bytes left, a text of 10 gives its first 3. The note
        // below brings the size past the limit, so it is added once.
        error_text.append(text, 0, error_text_limit - error_text.size());
        if (error_text.size() >= error_text_limit) error_text += "\n(further errors left out)\n";
    }
    ++reported_errors;
    // Up to the limit each error is logged, the next one gives a single closing line, and later
    // ones are just counted. The on-error step below is reached in all three cases.
    if (reported_errors <= reported_error_limit) {
        if (root_scene != nullptr) root_scene->get_user_log().handler.log(Log_type::Error, text);
        if (to_engine_log) Logger::log(Log_type::Error, text);
    } else if (reported_errors == reported_error_limit + 1) {
        const std::string line = "mruby: more than " + std::to_string(reported_error_limit) +
                                 " script errors; further ones are not logged.";
        if (root_scene != nullptr) root_scene->get_user_log().handler.log(Log_type::Error, line);
        Logger::log(Log_type::Error, line);
    }
    fire_on_error();
}

void Game_basic_object_mruby::fire_on_error() {
    // One parse can report many errors; they are gathered into a single call, which compile()
    // makes at its end.
    if (parse_depth > 0) {
        parse_reported = true;
        return;
    }
    if (on_error_fired) return;
    if (is_start_menu()) {
        on_error_fired = true;
        Logger::log(Log_type::Error, "mruby: a script error in the start menu; it goes on without a restart.");
        return;
    }
    // on_error_fired stays unset here, so a call-back that is set later still hears of the next
    // error.
    if (!on_error_callback) return;
    // Set before the call: an error reported from inside the call-back must not start it again.
    on_error_fired = true;
    try {
        on_error_callback();
    } catch (const std::exception& error) {
        Logger::log(Log_type::Error, std::string("mruby: the on-error call-back failed: ") + error.what());
    }
}

void Game_basic_object_mruby::check_exception() {
    wrapper->check_exception();
    // An exception left in the state would look as if the next call had raised it.
    if (wrapper->mrb != nullptr) wrapper->mrb->exc = nullptr;
}

void Game_basic_object_mruby::do_nothing() {}

// ---- state ----

bool Game_basic_object_mruby::is_stopping() const {
    // Two signals count: the request to the worker thread itself, and the interpreter's stop flag,
    // which stop() and the time bounds set.
    if (worker_thread != nullptr && worker_thread->stop_requested.load() != 0) return true;
    return wrapper->mrb != nullptr && mruby::Mruby_stop_flag::is_set(wrapper->mrb);
}

mrb_state* Game_basic_object_mruby::get_mrb() const { return wrapper->mrb; }

bool Game_basic_object_mruby::is_script_thread() const {
    if (worker_thread == nullptr) return false;
    const int32_t index = system::Singleton<system::Thread_system>::get_instance()->get_index();
    return index == worker_thread->index.load(std::memory_order_acquire);
}

bool Game_basic_object_mruby::is_worker_busy() {
    // A channel that has not started counts as not busy, so step() expects no frame from it.
    return process.channel.started != 0 && !process.channel.is_idle();
}

bool Game_basic_object_mruby::poll_idle() {
    // Polled first, so that jobs which have ended by now count as done.
    process.channel.poll();
    return process.channel.is_idle();
}

void Game_basic_object_mruby::set_script_api(std::unique_ptr<Game_basic_mruby_script_api> api) {
    script_api = std::move(api);
}

bool Game_basic_object_mruby::is_compiled(const std::string& name) const {
    std::lock_guard<system::Mutex> hold(mutex);
    auto found = codes.find(name);
    // True once a compile was tried, also when it failed.
    return found != codes.end() && found->second.compiled != 0;
}

std::vector<std::string> Game_basic_object_mruby::get_code_names() const {
    std::lock_guard<system::Mutex> hold(mutex);
    // Names are copied under the lock, so the list stays valid while codes are added.
    std::vector<std::string> names;
    for (const auto& code : codes) names.push_back(code.first);
    return names;
}

}  // namespace zlt::game_basic
