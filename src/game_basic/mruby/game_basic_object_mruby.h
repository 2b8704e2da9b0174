#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/function.hpp>

#include "game_basic/game_basic_object_base_template.h"
#include "game_basic/mruby/game_basic_mruby_script_api.h"
#include "mruby/mruby_code.h"
#include "system/array_pool.h"
#include "system/memory_budget.h"
#include "system/job_queue.h"
#include "system/mutex.h"
#include "system/process_template.h"

struct mrb_state;
struct RClass;
struct RObject;

namespace zlt::mruby {
class Mruby_wrapper;
}

namespace zlt::game_basic {

class Game_basic_frame_handover;

// The script host, runtime object "mruby": one interpreter, the table of
// named codes and the script worker that compiles and runs them, one script
// frame per main-thread frame.
//
// Threads: the main thread registers codes, queues runs and steps the host;
// everything that touches the interpreter runs on the script worker, except
// open/close and the class registration, which run while the worker has no
// job. `mutex` guards `codes` and the job pools. Frames pass between the
// threads through the root scene's Game_basic_frame_handover.
//
// Errors: every exception that reaches the host is reported once and then
// cleared, so it never leaks into a later run. The first error of a host
// (all syntax errors of one parse count as one) calls the on-error call-back;
// later ones are logged up to a cap.
class Game_basic_object_mruby : public Game_basic_object_base {
public:
    using Function = boost::function<void()>;

    struct Code {
        virtual ~Code() = default;
        std::string name;
        std::string source;
        mruby::Mruby_code code;
        int compiled = 0;
    };

    // The script worker's jobs. Each record holds its own slot in its pool;
    // on_end (main thread) gives the slot back under `mutex`.
    template <class Job>
    class Pooled_job : public system::Process::Worker_job_process {
    public:
        using Pool = system::Array_pool<Job>;
        int on_end() override {
            if (host == nullptr) return 0;
            std::lock_guard<system::Mutex> hold(host->mutex);
            // A copy: releasing through the slot's own member would read it while it goes.
            typename Pool::Reference reference = self;
            if (reference.is_available()) reference.release();
            return 0;
        }
        Game_basic_object_mruby* host = nullptr;
        typename Pool::Reference self;
    };
    class Mruby_compile_job : public Pooled_job<Mruby_compile_job> {
    public:
        int on_execute(Worker_thread& thread) override;
        Code* code = nullptr;
    };
    class Mruby_job : public Pooled_job<Mruby_job> {
    public:
        int on_execute(Worker_thread& thread) override;
        Code* code = nullptr;
    };
    class Mruby_callback_job : public Pooled_job<Mruby_callback_job> {
    public:
        int on_execute(Worker_thread& thread) override;
        Function function;
    };
    class Mruby_check_sync_job : public Pooled_job<Mruby_check_sync_job> {
    public:
        int on_execute(Worker_thread& thread) override;
    };

    // Every job goes to the worker this way: the hand-over learns it is busy.
    void queue_job(system::Process::Worker_job_process* job);
    // Script thread, at the end of every job: with none queued after it,
    // a drawn frame waiting for a script frame need not wait on.
    void job_done();

    // Why the host stopped its scripts itself.
    enum class Stop_cause : int32_t { none, frame_too_long, compile_too_long };

    // Where the script worker is inside a frame. A blocking call may run
    // nested frames only from the idle (a job) or fiber-step phases: the
    // others walk engine structures that a nested frame would change under
    // them.
    enum class Phase { idle, frame_callbacks, fiber_step, collisions, world_step, touches, responses };

    static const char* get_default_name() { return "mruby"; }
    // The host of a script method: the owner of the interpreter's wrapper.
    static Game_basic_object_mruby* from(mrb_state* mrb);

    Game_basic_object_mruby();
    ~Game_basic_object_mruby() override;

    // ---- lifecycle (main thread) ----
    bool init() override;
    void stop() override;
    // Collects finished jobs and asks for a script frame.
    void step() override;

    // ---- codes (any thread unless noted) ----
    void add_code(const std::string& name, const std::string& text);
    void run_code(const std::string& name);
    // Script thread, from inside a running script.
    void run_immediately(const std::string& name);
    void compile_immediately();
    void process_codes_on_load();

    // ---- frames and call-backs ----
    // Script thread: one script frame if one was requested, then the wait
    // for the hand-over. True when a frame ran.
    bool check_sync();
    // Script thread, for blocking script methods: runs frames until `done`
    // answers true or the host stops (1 ms sleeps while no frame is asked
    // for). Throws Game_basic_mruby_error where frames may not nest (inside
    // a world walk, or nested too deep); the method's bridge makes that a
    // RuntimeError. `done` is tested before every frame.
    void wait_frames(const boost::function<bool()>& done);
    // Any thread: `function` runs on the script worker after the jobs queued before it.
    void add_callback(const Function& function);
    // Any thread: `function` runs on the script worker in the next script
    // frame, right after the HTTP responses (also inside blocking calls).
    void add_frame_function(const Function& function);
    // Script thread.
    int add_int_callback(const Function& function);
    // Moves the call-back under `id` out of the table into `out`; false
    // when there is none. The table keeps its node for the next call-back,
    // so starting event fibers allocates nothing once warm.
    bool take_int_callback(int id, Function& out);
    // Script thread: stores the mode in ZoltaCommonTable; returns the one the
    // host stored before, which the caller puts back when it is done.
    int set_fiber_mode(int mode);
    int get_fiber_mode() const { return fiber_mode; }
    // ZoltaCommonFiber once the script API has defined it, else null.
    RClass* get_fiber_class() const;

    // ---- errors (script thread) ----
    // The wrapper's call-back.
    static void error_handler(const std::string& text, void* host);
    // Records, logs in the user log and, for the host's first error, calls
    // the on-error call-back.
    void set_error_happend(const std::string& text);
    // Reports the pending exception once and clears it.
    void check_exception();
    static void do_nothing();

    // ---- state ----
    // The worker is being stopped or the interpreter's stop flag is set:
    // scripts must do nothing more. Script thread.
    bool is_stopping() const;
    mrb_state* get_mrb() const;
    mruby::Mruby_wrapper& get_wrapper() const { return *wrapper; }
    Phase get_phase() const { return phase; }
    int get_frame_depth() const { return frame_depth; }
    // Frames the script worker has handed over since the host was built.
    uint64_t get_frame_count() const { return frame_count.load(std::memory_order_relaxed); }
    // Main thread: the script worker has a job queued, running or not yet collected.
    bool is_worker_busy();
    // Main thread: collects finished jobs; true when the worker has none left.
    bool poll_idle();
    system::Process::Channel::Worker_thread* get_worker_thread() const { return worker_thread; }
    // The calling thread is the script worker (false when there is none).
    bool is_script_thread() const;
    // Drops a pending request for a script frame; the next step asks again.
    void clear_step_request();

    // ---- bounds ----
    // The budget of the interpreter and of what scripts make the engine
    // keep; null while no interpreter is open. Charges keep their own copy.
    std::shared_ptr<system::Memory_budget> get_memory_budget() const;
    // Main thread: once script code has run for longer than Limits'
    // script_frame_seconds without giving the frame back (waits and compiles
    // do not count), or one compile has, the interpreter's stop flag goes
    // up; the script thread then ends the project with the reason. True
    // when it stopped them now.
    bool check_frame_time();
    Stop_cause get_stop_cause() const { return stop_cause.load(); }
    // What a game whose frame did not end is told.
    static std::string frame_too_long_text(double seconds);
    // What a game whose code did not compile in time is told.
    static std::string compile_too_long_text(double seconds);

    // The script API's state, owned for the interpreter's life: it goes when
    // the interpreter closes. Set by the API root's init on the main thread.
    void set_script_api(std::unique_ptr<Game_basic_mruby_script_api> api);
    Game_basic_mruby_script_api* get_script_api() const { return script_api.get(); }

    // Set by the API root's init_start_menu: script errors in the start
    // menu are logged and the menu runs on (a switch would restart it).
    void set_start_menu() { start_menu.store(1); }
    bool is_start_menu() const { return start_menu.load() != 0; }
    // Every error text reported, up to a bound. Script thread, or once the worker is idle.
    const std::string& get_error_text() const { return error_text; }
    // Called once, for the host's first error; set by the game's API.
    void set_on_error_callback(const Function& function) { on_error_callback = function; }

    // Script thread: a library code for the next process_codes_on_load.
    void add_load_code(const std::string& name) { load_codes.push_back(name); }
    // Functions run on the script worker at the end of process_codes_on_load.
    system::Job_queue& get_job_queue() { return job_queue; }
    // A compile of the code `name` has been tried.
    bool is_compiled(const std::string& name) const;
    std::vector<std::string> get_code_names() const;
    size_t get_int_callback_count() const { return int_callbacks.size(); }

    // How threads the host does not own (a dialog's result) reach it: they
    // hold `mutex` while they use `host`, which the destructor clears first.
    struct Link {
        std::mutex mutex;
        Game_basic_object_mruby* host = nullptr;
    };
    const std::shared_ptr<Link>& get_link() const { return link; }

    // Bounds of the error record: what a script can pile up.
    static constexpr size_t error_text_limit = 64 * 1024;
    static constexpr int reported_error_limit = 100;
    // Nested frames a blocking call may open (each holds native stack).
    static constexpr int frame_depth_limit = 64;
    // The script worker's stack, whatever the user's ulimit gives threads:
    // the interpreter raises SystemStackError with a quarter of it left.
    static constexpr size_t script_thread_stack_bytes = size_t{16} << 20;

private:
    // Marks the script thread running script code (`running`) or waiting for
    // the main thread, over one scope; back out of a wait the script runs
    // on anew, so only time without a hand-over adds up.
    class Script_clock {
    public:
        Script_clock(Game_basic_object_mruby& host, bool running);
        ~Script_clock();
        Script_clock(const Script_clock&) = delete;
        Script_clock& operator=(const Script_clock&) = delete;

    private:
        std::atomic<int64_t>& since;
        const bool was_running;
    };

    // Marks the script thread compiling over one scope (the outermost
    // compile's start counts).
    class Compile_clock {
    public:
        explicit Compile_clock(Game_basic_object_mruby& host);
        ~Compile_clock();
        Compile_clock(const Compile_clock&) = delete;
        Compile_clock& operator=(const Compile_clock&) = delete;

    private:
        std::atomic<int64_t>& since;
        const bool outermost;
    };
    // Main thread: stops the interpreter for `cause` once the clock `since_ns`
    // has run past the bound; `what` names what ran in the log line.
    bool stop_past_bound(const std::atomic<int64_t>& since_ns, Stop_cause cause, const std::string& what);

    // Script thread: tells the stop the host made itself as a script error, once.
    void report_stop_cause();
    void run_step(Code* code);
    Code* find_or_insert(const std::string& name);
    void compile(Code& code);
    void run_frame();
    void deliver_touches();
    void deliver_responses();
    void wait_for_hand_over();
    // Queues the frame job when the worker has nothing else.
    void queue_frame_job(Game_basic_frame_handover& handover);
    // Takes a record from `pool` (under `mutex`), points it at this host and queues it.
    template <class Job>
    Job* queue_record(system::Array_pool<Job>& pool);
    // Records, logs (up to the cap) and fires the on-error call-back.
    void report_error(const std::string& text, bool to_engine_log);
    void fire_on_error();
    bool may_nest_frames() const;

    const std::shared_ptr<Link> link = std::make_shared<Link>();
    std::atomic<int32_t> start_menu{0};
    // The interpreter. Its `owner` is this host.
    std::unique_ptr<mruby::Mruby_wrapper> wrapper;
    std::unique_ptr<Game_basic_mruby_script_api> script_api;

    // Guards `codes` and the job pools.
    mutable system::Mutex mutex;
    std::map<std::string, Code> codes;
    // Library codes the loader named, taken by process_codes_on_load. Script thread.
    std::deque<std::string> load_codes;
    system::Array_pool<Mruby_compile_job> compile_jobs{16};
    system::Array_pool<Mruby_job> run_jobs{16};
    system::Array_pool<Mruby_callback_job> callback_jobs{16};
    system::Array_pool<Mruby_check_sync_job> frame_jobs{16};
    system::Process process;
    system::Process::Channel::Worker_thread* worker_thread = nullptr;
    system::Job_queue job_queue;
    std::string error_text;
    Function on_error_callback;
    int int_callback_counter = 1;
    std::map<int, Function> int_callbacks;

    Phase phase = Phase::idle;
    int frame_depth = 0;
    // One parse's errors are reported as one.
    int parse_depth = 0;
    int reported_errors = 0;
    bool on_error_fired = false;
    bool parse_reported = false;
    std::atomic<uint64_t> frame_count{0};
    // Steady-clock nanoseconds since script code has run without a hand-over; 0 while none runs.
    std::atomic<int64_t> running_since{0};
    // Steady-clock nanoseconds since a compile started; 0 while none runs.
    std::atomic<int64_t> compiling_since{0};
    std::atomic<Stop_cause> stop_cause{Stop_cause::none};
    bool stop_cause_reported = false;
    double frame_seconds = 0;
    int fiber_mode = 0;
    std::vector<std::map<int, Function>::node_type> spare_callback_nodes;
    system::Mutex frame_function_mutex;
    std::deque<Function> frame_functions;
};

}  // namespace zlt::game_basic
