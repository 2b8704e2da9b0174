/*
 * Opens a real interpreter through the wrapper, compiles and runs short scripts in it, and checks
 * what comes back. Two channels carry errors: a failed parse leaves its messages in `error_texts`
 * and sends the same texts to the callback, while a script's exception stays pending in `mrb->exc`
 * until `check_exception` turns it into one report. The fixture points that callback at a
 * `Reports` object, so most cases compare whole texts. Further cases set the stop flag, also from
 * another thread during a compile, convert values to C numbers, and measure the interpreter's
 * memory with the allocation monitor.
 */
#include "mruby/mruby_wrapper.h"

#include <gtest/gtest.h>
#include <mruby/array.h>
#include <mruby/variable.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mruby/mruby_stop_flag.h"
#include "mruby/mruby_utility_template.h"
#include "system/allocation_monitor.h"
#include "system/memory_budget.h"

namespace {

using zlt::mruby::Mruby_code;
using zlt::mruby::Mruby_wrapper;
using Utility = zlt::mruby::Mruby_utility_template<Mruby_wrapper>;

// Receives the wrapper's error texts in the order they are sent. The callback is a plain function
// with a `void*` beside it, so `error_callback_data` must point at a live `Reports` whenever
// `error_callback` is set to `collect`.
struct Reports {
    std::vector<std::string> texts;
    static void collect(const std::string& text, void* data) { static_cast<Reports*>(data)->texts.push_back(text); }
};

class Wrapper_test : public testing::Test {
protected:
    // An ASSERT failing in SetUp keeps the test body from running, so the tests can use
    // `wrapper.mrb` without checking it first.
    void SetUp() override {
        wrapper.error_callback = &Reports::collect;
        wrapper.error_callback_data = &reports;
        ASSERT_TRUE(wrapper.open());
    }

    // Compiles and runs `text` as the code "game.rb", then checks for an exception.
    void run(const std::string& text) {
        // The two names have separate uses: `wrapper.code_name` is what syntax errors quote, and
        // it is cleared again before the script runs. The "game.rb" in the exception reports
        // therefore doesn't depend on it.
        code.name = "game.rb";
        wrapper.code_name = code.name;
        // A failing ASSERT here returns from `run` only. The calling test carries on and must
        // notice through its own checks that nothing ran.
        ASSERT_TRUE(wrapper.parse(text, code));
        wrapper.code_name.clear();
        mrb_top_run(wrapper.mrb, code.proc, mrb_top_self(wrapper.mrb), 0);
        // Reports an exception the script left pending, so a test that calls `run` already has its
        // first report and calls `check_exception` itself only to get another.
        wrapper.check_exception();
    }

    // Declared before the wrapper and so destroyed after it: the wrapper holds a raw pointer to
    // this object for its whole life.
    Reports reports;
    Mruby_wrapper wrapper;
    Mruby_code code;
};

TEST_F(Wrapper_test, OpenMakesTheWrapperTheUserDataAndCloseResets) {
    EXPECT_EQ(wrapper.mrb->ud, &wrapper);
    EXPECT_NE(wrapper.context, nullptr);
    // Set by hand so that the zero expected after `close` shows a reset and not just the starting
    // value.
    wrapper.running = 1;
    wrapper.close();
    EXPECT_EQ(wrapper.mrb, nullptr);
    EXPECT_EQ(wrapper.context, nullptr);
    EXPECT_EQ(wrapper.parser_state, nullptr);
    EXPECT_EQ(wrapper.running, 0);
}

TEST_F(Wrapper_test, ParseCompilesAndTheProcRuns) {
    code.name = "ok.rb";
    // The block gives 0.1 and 2 * 0.1, and `last` picks the second, which the check further down
    // compares bit for bit with the same product computed in C++.
    ASSERT_TRUE(wrapper.parse("$result = [1, 2].map { |x| x * 0.1 }.last", code));
    ASSERT_NE(code.proc, nullptr);
    EXPECT_EQ(wrapper.parser_state, nullptr);
    EXPECT_TRUE(wrapper.error_texts.empty());
    // The proc is rooted: a full collection must not take it.
    mrb_full_gc(wrapper.mrb);
    mrb_top_run(wrapper.mrb, code.proc, mrb_top_self(wrapper.mrb), 0);
    ASSERT_EQ(wrapper.mrb->exc, nullptr);
    mrb_value result = mrb_gv_get(wrapper.mrb, mrb_intern_lit(wrapper.mrb, "$result"));
    ASSERT_TRUE(mrb_float_p(result));
    // Doubles keep their precision (no word boxing).
    EXPECT_EQ(mrb_float(result), 2 * 0.1);
    EXPECT_TRUE(reports.texts.empty());
}

// One text that must not compile. `expected` lists every message in order, and it's compared with
// both the collected texts and those the callback got.
struct Parse_case {
    const char* label;
    std::string text;
    std::vector<std::string> expected;
};

TEST_F(Wrapper_test, SyntaxErrorsAreReportedInOrder) {
    std::string twelve;
    for (char line = 'a'; line < 'a' + 12; ++line) twelve += std::string(1, line) + "\x01\n";
    std::vector<std::string> ten;
    for (int line = 1; line <= 10; ++line)
        ten.push_back("mruby error: Invalid char in expression: 0x01, code_name: broken.rb, line: " +
                      std::to_string(line) + ", column: 2.");
    // Columns count from 1: in "x = ) " the parenthesis is the fifth character, hence column 5.
    const Parse_case cases[] = {
        {"two errors",
         "x = ) \n y = (( \n def",
         {"mruby error: syntax error, unexpected ')', code_name: broken.rb, line: 1, column: 5.",
          "mruby error: syntax error, unexpected $end, code_name: broken.rb, line: 2, column: 4."}},
        {"more than ten errors keep the first ten", twelve, ten},
        // What the code generator refuses after a clean parse (it knows no column).
        {"a yield outside any method",
         "x = 1\nyield\n",
         {"mruby error: invalid yield (SyntaxError), code_name: broken.rb, line: 2, column: 0."}},
        {"a yield in a block outside any method",
         "[1].each do |x|\n  yield x\nend\n",
         {"mruby error: invalid yield (SyntaxError), code_name: broken.rb, line: 2, column: 0."}},
    };
    for (const Parse_case& c : cases) {
        SCOPED_TRACE(c.label);
        reports.texts.clear();
        // Deliberately different from `wrapper.code_name`: the messages must quote "broken.rb",
        // which shows that they take the wrapper's name and not the code's.
        code.name = "file_name.rb";
        wrapper.code_name = "broken.rb";
        EXPECT_FALSE(wrapper.parse(c.text, code));
        // `code` is shared by all the cases and none of them compiles, so its proc is still the
        // null it began with.
        EXPECT_EQ(code.proc, nullptr);
        EXPECT_EQ(wrapper.error_texts, c.expected);
        EXPECT_EQ(reports.texts, c.expected);
        // After a failure the parser state stays with the wrapper, also when only the code
        // generator refused the text. The next parse has to release it, as the good one after the
        // loop shows.
        EXPECT_NE(wrapper.parser_state, nullptr);
    }
    // A later good parse releases the failed parser state and clears the texts.
    EXPECT_TRUE(wrapper.parse("1", code));
    EXPECT_TRUE(wrapper.error_texts.empty());
    EXPECT_EQ(wrapper.parser_state, nullptr);
}

// Both parses use the same `code`. The second fails, and the pointer must be the one from the
// first, so a caller can go on running the last version that compiled.
TEST_F(Wrapper_test, FailedParseKeepsTheEarlierProc) {
    code.name = "a.rb";
    ASSERT_TRUE(wrapper.parse("1", code));
    RProc* first = code.proc;
    EXPECT_FALSE(wrapper.parse("def", code));
    EXPECT_EQ(code.proc, first);
}

TEST_F(Wrapper_test, ErrorsWithoutCallbackAreStillCollected) {
    // With no callback the syntax error must still reach `error_texts`, and `check_exception` must
    // cope with a pending exception that it has nobody to tell about.
    wrapper.error_callback = nullptr;
    code.name = "a.rb";
    EXPECT_FALSE(wrapper.parse("x = )", code));
    EXPECT_EQ(wrapper.error_texts.size(), 1u);
    EXPECT_TRUE(reports.texts.empty());
    ASSERT_TRUE(wrapper.parse("raise 'unheard'", code));
    mrb_top_run(wrapper.mrb, code.proc, mrb_top_self(wrapper.mrb), 0);
    ASSERT_NE(wrapper.mrb->exc, nullptr);
    wrapper.check_exception();
    EXPECT_TRUE(reports.texts.empty());
}

// The wrapper is never opened. The callback is set, so an empty `texts` means that nothing was
// sent, and the text has a syntax error that an open wrapper would have reported.
TEST(Wrapper_closed, ParseAndCheckDoNothing) {
    Reports reports;
    Mruby_wrapper wrapper;
    wrapper.error_callback = &Reports::collect;
    wrapper.error_callback_data = &reports;
    Mruby_code code;
    EXPECT_FALSE(wrapper.parse("x = )", code));
    wrapper.check_exception();
    EXPECT_TRUE(reports.texts.empty());
    EXPECT_TRUE(wrapper.error_texts.empty());
    EXPECT_EQ(code.proc, nullptr);
}

// One script that ends in an uncaught exception, with the complete report it must give, down to
// the last newline.
struct Report_case {
    const char* label;
    const char* script;
    const char* expected;
};

TEST_F(Wrapper_test, ExceptionReports) {
    const Report_case cases[] = {
        {"method frame, then the top-level frame",
         "def foo\n  raise 'boom'\nend\nfoo\n",
         "Exception info : boom (RuntimeError)\nfile : game.rb, line : 2, in Object.foo\nfile : game.rb, line : 4\n"},
        {"native iteration frame gives no line",
         "[1].each { |x|\n  raise 'in block'\n}\n",
         "Exception info : in block (RuntimeError)\nfile : game.rb, line : 2\nfile : game.rb, line : 1\n"},
        {"method of a class of its own",
         "class Foo\n  def baz\n    raise 'x'\n  end\nend\nFoo.new.baz\n",
         "Exception info : x (RuntimeError)\nfile : game.rb, line : 3, in Foo.baz\nfile : game.rb, line : 6\n"},
        {"method of an included module",
         "module M\n  def mm\n    raise 'x'\n  end\nend\nclass C\n  include M\nend\nC.new.mm\n",
         "Exception info : x (RuntimeError)\nfile : game.rb, line : 3, in M#mm\nfile : game.rb, line : 9\n"},
        {"singleton method: its class has no name",
         "class Foo\n  def self.bar\n    raise 'y'\n  end\nend\nFoo.bar\n",
         "Exception info : y (RuntimeError)\nfile : game.rb, line : 3, in bar\nfile : game.rb, line : 6\n"},
        {"nested class path",
         "module A\n  class B\n    def q\n      raise ArgumentError\n    end\n  end\nend\nA::B.new.q\n",
         "Exception info : ArgumentError\nfile : game.rb, line : 4, in A::B.q\nfile : game.rb, line : 8\n"},
        {"interpreter's own error",
         "x = nil\nx.foo\n",
         "Exception info : undefined method 'foo' (NoMethodError)\nfile : game.rb, line : 2\n"},
        {"inspect giving nil leaves out the info part",
         "class Quiet < StandardError\n  def inspect\n    nil\n  end\nend\nraise Quiet\n",
         "file : game.rb, line : 6\n"},
        {"inspect giving no String gives the text read without script code",
         "class Odd < StandardError\n  def inspect\n    42\n  end\nend\nraise Odd\n",
         "Exception info : Odd\nfile : game.rb, line : 6\n"},
        {"inspect raising gives the text read without script code and keeps the exception",
         "class Bad < StandardError\n  def inspect\n    raise 'no'\n  end\nend\nraise Bad\n",
         "Exception info : Bad\nfile : game.rb, line : 6\n"},
        {"with its message",
         "class Bad < StandardError\n  def inspect\n    raise 'no'\n  end\nend\nraise Bad, 'its reason'\n",
         "Exception info : its reason (Bad)\nfile : game.rb, line : 6\n"},
        {"a frame repeated three times or more is written once with its count",
         "def f(n)\n  raise 'deep' if n == 0\n  f(n - 1)\nend\nf(4)\n",
         "Exception info : deep (RuntimeError)\nfile : game.rb, line : 2, in Object.f\n"
         "file : game.rb, line : 3, in Object.f\n(the line above repeated 3 more times)\nfile : game.rb, line : 5\n"},
        {"a run of two frames repeated",
         "def a(n)\n  raise 'ab' if n == 0\n  b(n)\nend\ndef b(n)\n  a(n - 1)\nend\na(3)\n",
         "Exception info : ab (RuntimeError)\nfile : game.rb, line : 2, in Object.a\n"
         "file : game.rb, line : 6, in Object.b\nfile : game.rb, line : 3, in Object.a\n"
         "(the 2 lines above repeated 2 more times)\nfile : game.rb, line : 8\n"},
        {"backtrace unpacked by the script is still walked",
         "begin\n  raise 'first'\nrescue => e\n  e.backtrace\n  raise e\nend\n",
         "Exception info : first (RuntimeError)\nfile : game.rb, line : 2\n"},
    };
    for (const Report_case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new interpreter for each case: otherwise classes such as `Foo` and `Bad`, which
        // several scripts define, would keep methods from earlier cases, and the last exception
        // would still be pending.
        wrapper.close();
        ASSERT_TRUE(wrapper.open());
        reports.texts.clear();
        run(c.script);
        ASSERT_EQ(reports.texts.size(), 1u);
        EXPECT_EQ(reports.texts[0], c.expected);
        // Reporting doesn't clear the exception, so whoever wants to go on using the interpreter
        // has to deal with it.
        EXPECT_NE(wrapper.mrb->exc, nullptr);
    }
}

TEST_F(Wrapper_test, PendingExceptionIsReportedAgainUntilClosed) {
    run("raise 'twice'");
    // The second check: `run` has already made the first. Since the exception stays pending, the
    // same text must come again, word for word.
    wrapper.check_exception();
    ASSERT_EQ(reports.texts.size(), 2u);
    EXPECT_EQ(reports.texts[0], reports.texts[1]);
    EXPECT_EQ(reports.texts[0], "Exception info : twice (RuntimeError)\nfile : game.rb, line : 1\n");
}

TEST_F(Wrapper_test, NoExceptionNoReport) {
    run("x = 1 + 1");
    EXPECT_TRUE(reports.texts.empty());
}

TEST_F(Wrapper_test, ExceptionWhileStoppedIsNotAScriptError) {
    // Written out instead of calling `run`, because the stop flag has to be set after the
    // exception is raised but before `check_exception` looks at it.
    code.name = "game.rb";
    ASSERT_TRUE(wrapper.parse("raise 'late'", code));
    mrb_top_run(wrapper.mrb, code.proc, mrb_top_self(wrapper.mrb), 0);
    ASSERT_NE(wrapper.mrb->exc, nullptr);
    zlt::mruby::Mruby_stop_flag::set(wrapper.mrb);
    wrapper.check_exception();
    EXPECT_TRUE(reports.texts.empty());
    EXPECT_NE(wrapper.mrb->exc, nullptr);
}

TEST_F(Wrapper_test, TheStopFlagEndsACompileUnderWayAndNothingIsReported) {
    // A code whose compile is still reading it when the stop comes.
    std::string text;
    // Two million lines of six bytes, about 12 MB, so that the compile lasts long enough for the
    // other thread to stop it midway.
    for (int i = 0; i < 2000000; ++i) text += "a = 1\n";
    code.name = "long.rb";
    wrapper.code_name = code.name;
    // Counted, to see the compile's nodes grow.
    ASSERT_TRUE(wrapper.open(std::make_shared<zlt::system::Memory_budget>(uint64_t(1) << 30)));
    // Read once the interpreter is open, so what is used beyond this comes from the compile.
    const uint64_t before = wrapper.get_memory_budget()->get_used();
    std::atomic<int> done{0};
    bool parsed = true;
    // `parsed` is a plain bool written by the thread and may be read only after `join`. Nothing
    // before the `join` may return from the test, as an ASSERT would: destroying a thread that is
    // still joinable terminates the process.
    std::thread compile([&] {
        parsed = wrapper.parse(text, code);
        done.store(1);
    });
    // The parser's nodes grow as it reads: then the compile is under way.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Waits until the compile has taken 8 MiB. It also ends when the compile finishes early or
    // after 60 seconds, so a failure shows in the checks below and not as a test that hangs here.
    while (done.load() == 0 && wrapper.get_memory_budget()->get_used() < before + (8u << 20) &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Set from this thread while the other is inside `parse`, which is the situation the case is
    // about.
    zlt::mruby::Mruby_stop_flag::set(wrapper.mrb);
    compile.join();
    EXPECT_FALSE(parsed);
    EXPECT_EQ(code.proc, nullptr);
    EXPECT_TRUE(wrapper.error_texts.empty());
    EXPECT_TRUE(reports.texts.empty());
    ASSERT_NE(wrapper.parser_state, nullptr);
    // `s` is where the parser is reading and `send` is the end of the text, so a smaller `s`
    // proves that it gave up with text left.
    EXPECT_LT(wrapper.parser_state->s, wrapper.parser_state->send) << "the parser read on to the end";
    // A compile after the stop fails at once.
    EXPECT_FALSE(wrapper.parse("x = 1", code));
    EXPECT_TRUE(reports.texts.empty());
}

// A method for scripts that passes its one argument through `mrb_value_to_int`. When the argument
// can't be converted, the Ruby exception leaves from inside that call and nothing is returned.
mrb_value convert_int(mrb_state* mrb, mrb_value) {
    mrb_value argument;
    mrb_get_args(mrb, "o", &argument);
    return mrb_fixnum_value(Utility::mrb_value_to_int(mrb, argument));
}

// Never calls `mrb_get_args`, so nothing in the function itself would object to extra arguments.
mrb_value no_arguments(mrb_state*, mrb_value self) { return self; }

// Floats are cut towards zero, so -2.9 gives -2, and values outside the range of int stop at its
// limits instead of wrapping: 1e20 gives INT_MAX. Strings are read as numbers, and nil counts as
// 0.
TEST_F(Wrapper_test, Conversions) {
    mrb_state* mrb = wrapper.mrb;
    struct { mrb_value value; int expected; } ints[] = {
        {mrb_float_value(mrb, 2.9), 2},        {mrb_float_value(mrb, -2.9), -2},
        {mrb_str_new_lit(mrb, "12"), 12},      {mrb_fixnum_value(7), 7},
        {mrb_float_value(mrb, 1e20), INT_MAX}, {mrb_float_value(mrb, -1e20), INT_MIN},
        {mrb_fixnum_value(MRB_INT_MAX), INT_MAX}, {mrb_nil_value(), 0},
    };
    for (auto& c : ints) EXPECT_EQ(Utility::mrb_value_to_int(mrb, c.value), c.expected);
    struct { mrb_value value; float expected; } floats[] = {
        {mrb_fixnum_value(3), 3.0f}, {mrb_float_value(mrb, 0.5), 0.5f}, {mrb_str_new_lit(mrb, "2.5"), 2.5f},
        {mrb_nil_value(), 0.0f},
    };
    // Exact comparison works here because 3, 0.5, 2.5 and 0 all have exact float values. A new row
    // such as 0.1 would need its expected value written as a float too.
    for (auto& c : floats) EXPECT_EQ(Utility::mrb_value_to_float(mrb, c.value), c.expected);
    EXPECT_EQ(mrb->exc, nullptr);
}

TEST_F(Wrapper_test, ConversionWithoutToIRaisesInTheScript) {
    wrapper.define_class_method(wrapper.mrb->object_class, "convert_int", &convert_int, MRB_ARGS_REQ(1));
    // The '7' shows that the method works when called from a script. A BasicObject has no `to_i`,
    // and the NoMethodError must surface where the script can rescue it, so `$rescued` is set and
    // no report is made.
    run("$a = Object.convert_int('7')\n"
        "begin\n  Object.convert_int(BasicObject.new)\nrescue NoMethodError\n  $rescued = true\nend\n");
    EXPECT_TRUE(reports.texts.empty());
    EXPECT_EQ(mrb_integer(mrb_gv_get(wrapper.mrb, mrb_intern_lit(wrapper.mrb, "$a"))), 7);
    EXPECT_TRUE(mrb_test(mrb_gv_get(wrapper.mrb, mrb_intern_lit(wrapper.mrb, "$rescued"))));
}

// The method is declared as taking no arguments and is called with three. The declaration alone
// must not make the call fail.
TEST_F(Wrapper_test, DeclaredArgumentCountIsNotChecked) {
    wrapper.define_class_method(wrapper.mrb->object_class, "no_arguments", &no_arguments, MRB_ARGS_NONE());
    run("Object.no_arguments(1, 2, 3)");
    EXPECT_TRUE(reports.texts.empty());
}

TEST(Wrapper_allocation, InterpreterMemoryGoesThroughTheMonitor) {
    zlt::system::Allocation_monitor monitor;
    std::string script = "a = []\n1000.times { |i| a << i.to_s * 10 }\n";
    Mruby_code code;
    code.name = "alloc.rb";
    Mruby_wrapper wrapper;
    // Both figures are taken after the script, the code's name and the wrapper exist, so the
    // differences measured later belong to the interpreter.
    uint32_t baseline = monitor.get_alloced_size();
    uint32_t allocations = monitor.get_new_count();
    ASSERT_TRUE(wrapper.open());
    ASSERT_TRUE(wrapper.parse(script, code));
    mrb_top_run(wrapper.mrb, code.proc, mrb_top_self(wrapper.mrb), 0);
    EXPECT_EQ(wrapper.mrb->exc, nullptr);
    // The script builds 1000 strings with some 28,900 characters in all, so the bounds of 10,000
    // bytes and 1,000 allocations leave a wide margin.
    EXPECT_GT(monitor.get_alloced_size(), baseline + 10000);
    EXPECT_GT(monitor.get_new_count(), allocations + 1000);
    // Closed explicitly, since the byte count has to be back at the baseline while the monitor can
    // still be asked.
    wrapper.close();
    EXPECT_EQ(monitor.get_alloced_size(), baseline);
    EXPECT_EQ(monitor.get_illegal_free_count(), 0u);
}

TEST(Wrapper_allocation, ResizeKeepsContentAndZeroFrees) {
    zlt::system::Allocation_monitor monitor;
    // Closed: it counts against no budget.
    Mruby_wrapper wrapper;
    uint32_t baseline = monitor.get_alloced_size();
    // Called directly with a null `mrb`: the wrapper is found through the last argument. A null
    // block asks for a new one.
    auto* block = static_cast<unsigned char*>(Mruby_wrapper::alloc(nullptr, nullptr, 16, &wrapper));
    ASSERT_NE(block, nullptr);
    // Values 1 to 16, none of them zero, so memory that was merely cleared can't pass for copied
    // content.
    for (int i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>(i + 1);
    // From here on only `grown` may be used, as resizing may have moved the block and released the
    // old address. The same goes for `grown` after the next call.
    auto* grown = static_cast<unsigned char*>(Mruby_wrapper::alloc(nullptr, block, 4000, &wrapper));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(grown[i], i + 1);
    auto* shrunk = static_cast<unsigned char*>(Mruby_wrapper::alloc(nullptr, grown, 4, &wrapper));
    ASSERT_NE(shrunk, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(shrunk[i], i + 1);
    // The monitor must know the block by its latest size, 4, and not by the 4000 or 16 asked for
    // earlier.
    EXPECT_EQ(zlt::system::Allocation_monitor::get_requested_size(shrunk), 4u);
    // Size 0 frees the block and gives null. The next line does the same with no block at all,
    // which must be harmless and must not count as an illegal free.
    EXPECT_EQ(Mruby_wrapper::alloc(nullptr, shrunk, 0, &wrapper), nullptr);
    EXPECT_EQ(Mruby_wrapper::alloc(nullptr, nullptr, 0, &wrapper), nullptr);
    EXPECT_EQ(monitor.get_alloced_size(), baseline);
    EXPECT_EQ(monitor.get_illegal_free_count(), 0u);
}

}  // namespace
