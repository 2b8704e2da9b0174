// The interpreter's stop flag on real threads: a running script leaves the
// virtual machine without its cooperation and without running ensure code.
#include "mruby/mruby_stop_flag.h"

#include <gtest/gtest.h>
#include <mruby/irep.h>
#include <mruby/proc.h>
#include <mruby/variable.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "mruby/mruby_wrapper.h"

namespace {

using zlt::mruby::Mruby_code;
using zlt::mruby::Mruby_stop_flag;
using zlt::mruby::Mruby_wrapper;

// What the native methods of a harness script saw; one script runs at a time.
struct Harness_state {
    // Atomic because the script thread stores it while the test thread polls it. The plain fields
    // are read on the script's own thread or after it was joined.
    std::atomic<int> ready{0};
    std::atomic<int> ticks{0};
    // Ticks count up from 1, so -1 means that tick never sets the flag.
    int stop_at_tick = -1;
    int marks = 0;
    // Counts host methods that got control back from a stopped script and carried on to their end.
    int native_after_stop = 0;
    bool depth_unchanged = true;
    bool raised = false;
} state;

mrb_value ready(mrb_state*, mrb_value self) {
    state.ready.store(1);
    return self;
}

// Sets the flag from within the script and returns normally; the stop takes effect in the virtual
// machine, before the next script call.
mrb_value stop_now(mrb_state* mrb, mrb_value self) {
    Mruby_stop_flag::set(mrb);
    return self;
}

mrb_value tick(mrb_state* mrb, mrb_value self) {
    // The count goes up first, so with stop_at_tick = 5 the fifth call sets the flag.
    if (++state.ticks == state.stop_at_tick) Mruby_stop_flag::set(mrb);
    return self;
}

mrb_value mark(mrb_state*, mrb_value self) {
    ++state.marks;
    return self;
}

// A host method running a script callback: the nested run stops, the method
// carries on, and the caller stops at the poll after its return.
mrb_value call_block(mrb_state* mrb, mrb_value self) {
    mrb_value block;
    mrb_get_args(mrb, "&", &block);
    mrb_yield(mrb, block, mrb_nil_value());
    ++state.native_after_stop;
    return self;
}

mrb_value stop_and_raise(mrb_state* mrb, mrb_value) {
    // The flag has to be set first, because mrb_raise does not return.
    Mruby_stop_flag::set(mrb);
    mrb_raise(mrb, E_RUNTIME_ERROR, "boom");
    return mrb_nil_value();
}

// Resumes the fiber from C and not through the script's own resume, so the stop inside it has to
// come back to this function before the count goes up.
mrb_value resume_in_native(mrb_state* mrb, mrb_value self) {
    mrb_value fiber;
    mrb_get_args(mrb, "o", &fiber);
    mrb_fiber_resume(mrb, fiber, 0, nullptr);
    ++state.native_after_stop;
    return self;
}

// After a stop, host code keeps calling into the VM.
mrb_value call_often(mrb_state* mrb, mrb_value self) {
    mrb_value block;
    mrb_get_args(mrb, "&", &block);
    Mruby_stop_flag::set(mrb);
    // Kept as an offset, since the array behind cibase can move when it grows. It must be the same
    // after each nested call; a frame lost or left over per call would add up over the 1000
    // rounds.
    ptrdiff_t depth = mrb->c->ci - mrb->c->cibase;
    for (int i = 0; i < 1000; ++i) {
        mrb_funcall(mrb, self, "script_method", 0);
        if (mrb->c->ci - mrb->c->cibase != depth) state.depth_unchanged = false;
        mrb_yield(mrb, block, mrb_nil_value());
        if (mrb->c->ci - mrb->c->cibase != depth) state.depth_unchanged = false;
        // Looked at after both calls, so an exception left by either is noticed.
        if (mrb->exc != nullptr) state.raised = true;
    }
    ++state.native_after_stop;
    return self;
}

class Stop_test : public testing::Test {
protected:
    // Also called by tests that go through several scripts, after wrapper.close(), to give each
    // one a fresh interpreter and zeroed counters.
    void SetUp() override {
        // Rebuilt in place because the atomics make the struct impossible to assign.
        state.~Harness_state();
        new (&state) Harness_state();
        // Any reported script error fails the test, so a stop that surfaced as an error would be
        // noticed.
        wrapper.error_callback = [](const std::string& text, void*) { ADD_FAILURE() << "reported: " << text; };
        ASSERT_TRUE(wrapper.open());
        mrb_state* mrb = wrapper.mrb;
        const struct {
            const char* name;
            mrb_func_t function;
        } methods[] = {{"ready", ready}, {"stop_now", stop_now}, {"tick", tick}, {"mark", mark},
                       {"call_block", call_block}, {"call_often", call_often},
                       {"stop_and_raise", stop_and_raise}, {"resume_in_native", resume_in_native}};
        // Defined on Kernel so that scripts can call them without a receiver, in blocks and fibers
        // too.
        for (auto& m : methods) mrb_define_method(mrb, mrb->kernel_module, m.name, m.function, MRB_ARGS_ANY());
    }

    // Leaves the result in `code`, which the run methods execute, so it has to come before them.
    void compile(const std::string& text) {
        code.name = "stop.rb";
        ASSERT_TRUE(wrapper.parse(text, code));
    }

    // Runs the compiled code on this thread; the run must end normally.
    void run_here() {
        mrb_top_run(wrapper.mrb, code.proc, mrb_top_self(wrapper.mrb), 0);
        check_after_run();
    }

    // A stopped run must leave the interpreter as a finished one does: no exception pending, the
    // root context current and not a fiber's, and the call stack back at its base.
    void check_after_run() {
        EXPECT_EQ(wrapper.mrb->exc, nullptr);
        EXPECT_EQ(wrapper.mrb->c, wrapper.mrb->root_c);
        EXPECT_EQ(wrapper.mrb->c->ci, wrapper.mrb->c->cibase);
        wrapper.check_exception();
    }

    // Runs the compiled code on a script thread and sets the flag from this
    // thread once the script has called `ready`. The script thread must end.
    void run_on_thread_and_stop() {
        // A thread can only be joined without a time limit; the future lets the test wait for the
        // end with one.
        std::promise<void> finished;
        std::future<void> done = finished.get_future();
        std::thread script([&] {
            mrb_top_run(wrapper.mrb, code.proc, mrb_top_self(wrapper.mrb), 0);
            finished.set_value();
        });
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (state.ready.load() == 0 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(state.ready.load(), 1) << "the script never got going";
        // `ready` returns before the loop begins, so this pause gives the script time to get into
        // it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Mruby_stop_flag::set(wrapper.mrb);
        // A script thread that goes on running cannot be joined, and destroying its std::thread
        // would terminate the program anyway, so the process ends here with a message.
        if (done.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
            std::fprintf(stderr, "the script thread did not stop\n");
            std::_Exit(1);
        }
        // The interpreter is looked at after the join, when no other thread uses it.
        script.join();
        check_after_run();
    }

    Mruby_wrapper wrapper;
    Mruby_code code;
};

TEST_F(Stop_test, InitialisationLeavesTheFlagDownAndRunsWork) {
    EXPECT_EQ(wrapper.mrb->external_stop, 0);
    EXPECT_EQ(wrapper.mrb->old_pc, nullptr);
    // The steps give 1 2 3, then 2 4 6, then the sum 12. The mark shows that the script reached
    // its end.
    compile("$v = [3, 1, 2].sort.map { |x| x * 2 }.inject(:+)\nmark");
    run_here();
    EXPECT_EQ(state.marks, 1);
    EXPECT_EQ(mrb_integer(mrb_gv_get(wrapper.mrb, mrb_intern_lit(wrapper.mrb, "$v"))), 12);
}

TEST_F(Stop_test, EndlessLoopLeavesWithinOneIteration) {
    state.stop_at_tick = 5;
    compile("while true\n  tick\nend\nmark\n");
    run_here();
    // A sixth tick would mean that the loop went round again after the flag was set.
    EXPECT_EQ(state.ticks.load(), 5);
    EXPECT_EQ(state.marks, 0);
}

struct Thread_case {
    const char* label;
    const char* script;
};

// Each script loops for ever somewhere else; `mark` after the loop must
// never run, nor any ensure clause.
TEST_F(Stop_test, StopsFromAnotherThread) {
    // `ready` stands right before the endless part, so the flag meets a script that is already
    // there. The marks in rescue and ensure would show a stop carried out as an exception.
    const Thread_case cases[] = {
        {"empty endless loop", "ready\nwhile true; end\nmark\n"},
        {"inside ensure-protected code", "begin\n  ready\n  while true; end\nensure\n  mark\nend\nmark\n"},
        {"inside rescue and ensure", "begin\n  begin\n    ready\n    loop { }\n  rescue\n    mark\n  end\nensure\n  mark\nend\n"},
        {"in a nested run", "call_block { ready; while true; end; mark }\nmark\n"},
        {"inside a fiber", "f = Fiber.new { ready; while true; end; mark }\nf.resume\nmark\n"},
        {"inside Integer#times", "10.times { |i| ready; while true; end; mark }\nmark\n"},
        {"in a method called in a loop", "def spin\n  x = 0\n  x += 1 while x >= 0\nend\nready\nloop { spin }\nmark\n"},
    };
    for (const Thread_case& c : cases) {
        SCOPED_TRACE(c.label);
        // The flag stays up after a stop and would keep the next script from running, so each case
        // gets a new interpreter.
        wrapper.close();
        SetUp();
        compile(c.script);
        run_on_thread_and_stop();
        EXPECT_EQ(state.marks, 0);
    }
}

TEST_F(Stop_test, StopRunsNoEnsureClause) {
    compile("begin\n  stop_now\n  mark\nensure\n  mark\n  $ensured = true\nend\n");
    run_here();
    EXPECT_EQ(state.marks, 0);
    // A global that was never assigned reads as nil, so this shows separately from the mark that
    // the clause did not run.
    EXPECT_TRUE(mrb_nil_p(mrb_gv_get(wrapper.mrb, mrb_intern_lit(wrapper.mrb, "$ensured"))));
}

TEST_F(Stop_test, RunStartedWhileStoppedExecutesNothing) {
    compile("mark\n$touched = true\n");
    // Set between compiling and running, so the run meets the flag before its first instruction.
    Mruby_stop_flag::set(wrapper.mrb);
    run_here();
    EXPECT_EQ(state.marks, 0);
    EXPECT_TRUE(mrb_nil_p(mrb_gv_get(wrapper.mrb, mrb_intern_lit(wrapper.mrb, "$touched"))));
    // It stopped at its start position.
    EXPECT_EQ(wrapper.mrb->old_pc, code.proc->body.irep->iseq);
}

TEST_F(Stop_test, NestedRunEndsThenTheHostMethodThenTheCaller) {
    compile("call_block { stop_now; mark }\nmark\n");
    run_here();
    EXPECT_EQ(state.marks, 0);
    // The block stopped, yet the host method got control back and finished; the mark after it in
    // the script did not run.
    EXPECT_EQ(state.native_after_stop, 1);
}

TEST_F(Stop_test, StopInsideFiberAndTimes) {
    const char* scripts[] = {
        "f = Fiber.new { mark; stop_now; mark }\nf.resume\nmark\n",
        "f = Fiber.new { Fiber.yield 1; mark; stop_now; mark }\nf.resume\nf.resume\nmark\n",
        "3.times { |i| mark; stop_now if i == 1 }\nmark\n",
    };
    // The first fiber marks once before its stop. The second gets past its yield on the second
    // resume and marks once. The times block marks for i = 0 and i = 1, then stops.
    const int expected_marks[] = {1, 1, 2};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(scripts[i]);
        wrapper.close();
        SetUp();
        compile(scripts[i]);
        run_here();
        EXPECT_EQ(state.marks, expected_marks[i]);
    }
}

TEST_F(Stop_test, NativeCallsAfterStopKeepTheFrameDepth) {
    // There is a mark in the method, in the block and after the call. The host method sets the
    // flag before it calls any of them, so the count must stay 0.
    compile("def script_method\n  mark\nend\ncall_often { mark }\nmark\n");
    run_here();
    EXPECT_EQ(state.marks, 0);
    EXPECT_EQ(state.native_after_stop, 1);
    EXPECT_TRUE(state.depth_unchanged);
    EXPECT_FALSE(state.raised);
    // The host's later calls find nothing left to run either.
    for (int i = 0; i < 100; ++i) mrb_funcall(wrapper.mrb, mrb_top_self(wrapper.mrb), "script_method", 0);
    check_after_run();
    EXPECT_EQ(state.marks, 0);
}

TEST_F(Stop_test, PendingExceptionAtTheStopIsKeptButNotReported) {
    // The stop hits the transfer to the rescue handler.
    compile("begin\n  stop_and_raise\nrescue\n  mark\nend\nmark\n");
    // Run directly and not through run_here(), whose checks demand that no exception is left.
    mrb_top_run(wrapper.mrb, code.proc, mrb_top_self(wrapper.mrb), 0);
    EXPECT_EQ(state.marks, 0);
    EXPECT_NE(wrapper.mrb->exc, nullptr);
    EXPECT_EQ(wrapper.mrb->c->ci, wrapper.mrb->c->cibase);
    wrapper.check_exception();  // not reported: the harness fails on any report
}

TEST_F(Stop_test, FiberResumedFromNativeCodeEndsWithTheStop) {
    compile("$f = Fiber.new { mark; stop_now; mark }\nresume_in_native($f)\nmark\n");
    run_here();
    // One mark comes before the stop; the marks after it, in the fiber and in the main script, do
    // not run.
    EXPECT_EQ(state.marks, 1);
    EXPECT_EQ(state.native_after_stop, 1);
    mrb_value fiber = mrb_gv_get(wrapper.mrb, mrb_intern_lit(wrapper.mrb, "$f"));
    // The stop finishes the fiber; it is not left suspended as after a yield.
    EXPECT_FALSE(mrb_test(mrb_fiber_alive_p(wrapper.mrb, fiber)));
}

}  // namespace
