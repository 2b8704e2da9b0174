// The interpreter within its memory budget: every kind of object a script
// can pile up ends in NoMemoryError, told as the game running out of
// memory, and closing the interpreter gives every charged byte back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mruby/mruby_wrapper.h"
#include "system/memory_budget.h"

namespace {

using zlt::mruby::Mruby_code;
using zlt::mruby::Mruby_wrapper;
using zlt::system::Memory_budget;

struct Reports {
    std::vector<std::string> texts;
    static void collect(const std::string& text, void* data) { static_cast<Reports*>(data)->texts.push_back(text); }
    std::string all() const {
        std::string joined;
        for (const std::string& text : texts) joined += text + "\n";
        return joined;
    }
};

constexpr uint64_t budget_bytes = 8 << 20;

class Wrapper_memory_test : public testing::Test {
protected:
    void SetUp() override { open(budget_bytes); }
    // A fresh interpreter with a budget of `limit`; false when it cannot open in it.
    bool try_open(uint64_t limit) {
        reports.texts.clear();
        wrapper.error_callback = &Reports::collect;
        wrapper.error_callback_data = &reports;
        budget = std::make_shared<Memory_budget>(limit);
        return wrapper.open(budget);
    }
    void open(uint64_t limit) { ASSERT_TRUE(try_open(limit)); }

    // Compiles `text` as "game.rb"; false when it did not compile.
    bool compile(const std::string& text) {
        code = Mruby_code();
        code.name = "game.rb";
        wrapper.code_name = code.name;
        const bool parsed = wrapper.parse(text, code);
        wrapper.code_name.clear();
        return parsed;
    }

    // Compiles `text` and runs it; false when it did not compile.
    bool run(const std::string& text) {
        if (!compile(text)) return false;
        mrb_top_run(wrapper.mrb, code.proc, mrb_top_self(wrapper.mrb), 0);
        wrapper.check_exception();
        return true;
    }

    // Closes the interpreter: all it held is given back to its budget.
    void expect_all_given_back() {
        wrapper.close();
        EXPECT_EQ(budget->get_used(), 0u);
    }

    Reports reports;
    Mruby_wrapper wrapper;
    Mruby_code code;
    std::shared_ptr<Memory_budget> budget;
};

TEST_F(Wrapper_memory_test, EveryKindOfObjectEndsInNoMemoryErrorWithinTheBudget) {
    // Each bomb stops itself at twice the budget's worth, so that a build
    // without the budget fails here instead of eating the machine.
    struct Bomb {
        const char* kind;
        const char* code;
    };
    const Bomb bombs[] = {
        {"Strings", "a = []; n = 0; while n < 256; a << ('x' * 65536); n += 1; end"},
        {"one growing String", "s = ''; n = 0; while n < 256; s << ('y' * 65536); n += 1; end"},
        {"one growing Array", "a = []; n = 0; while n < 2_100_000; a << n; n += 1; end"},
        {"Hashes", "h = {}; n = 0; while n < 300_000; h[n] = n; n += 1; end"},
        {"nested Arrays and Hashes", "a = nil; n = 0; while n < 300_000; a = [a, {n => a}]; n += 1; end"},
        {"Symbols", "a = []; n = 0; while n < 300_000; a << ('symbol_%08d' % n).to_sym; n += 1; end"},
        // Each with an environment of its own: one block's procs share its code, up to 65535 of them.
        {"Procs", "def make(n); s = 'p' * 200; proc { s }; end; a = []; n = 0; while n < 60_000; a << make(n); n += 1; end"},
        {"Fibers", "a = []; n = 0; while n < 20_000; f = Fiber.new { Fiber.yield n }; f.resume; a << f; n += 1; end"},
        {"exceptions", "a = []; n = 0; while n < 300_000; begin; raise 'e' * 64; rescue => e; a << e; end; n += 1; end"},
        {"objects with instance variables",
         "class Bag; def initialize(n); @a = n; @b = n; @c = [n]; end; end; a = []; n = 0; "
         "while n < 300_000; a << Bag.new(n); n += 1; end"},
    };
    for (const Bomb& bomb : bombs) {
        SCOPED_TRACE(bomb.kind);
        ASSERT_TRUE(run(bomb.code)) << reports.all();
        ASSERT_EQ(reports.texts.size(), 1u) << reports.all();
        EXPECT_NE(reports.texts[0].find("Exception info : the game ran out of memory: its scripts may hold 8 MiB "
                                        "(script_memory_bytes of the limits in conf/conf.json)."),
                  std::string::npos)
            << reports.texts[0];
        EXPECT_LE(budget->get_used(), budget_bytes);
        expect_all_given_back();
        open(budget_bytes);
    }
}

TEST_F(Wrapper_memory_test, AGameThatRescuesItGoesOnWithTheMemoryItFrees) {
    ASSERT_TRUE(run("$a = []\n"
                    "begin\n"
                    "  n = 0; while n < 256; $a << ('x' * 65536); n += 1; end\n"
                    "rescue NoMemoryError\n"
                    "  $a = nil\n"
                    "end\n"
                    "$b = 'z' * 1_000_000\n"
                    // One step past the whole budget: refused where it asked.
                    "begin\n"
                    "  $c = 'w' * 20_000_000\n"
                    "rescue NoMemoryError\n"
                    "  $c = :rescued\n"
                    "end\n"));
    EXPECT_TRUE(reports.texts.empty()) << reports.all();
    EXPECT_GT(budget->get_refusals(), 0u);
    expect_all_given_back();
}

// Methods and blocks (scopes of the code generator) with literals in them.
std::string generated_code(int methods, size_t literal) {
    std::string text;
    for (int i = 0; i < methods; ++i) {
        const std::string n = std::to_string(i);
        text += "def m" + n + "(a); b = [a, '" + std::string(literal, 'x') + "', :s" + n +
                "]; [1, 2].each { |v| b << v.to_s + '" + n + "'; proc { b }.call }; b; end\n";
    }
    return text + "$made = m0(1).size\n";
}

TEST_F(Wrapper_memory_test, AHugeCodeFailsToCompileWithoutACrashOrALeak) {
    EXPECT_FALSE(run(generated_code(200, 100000)));
    ASSERT_EQ(reports.texts.size(), 1u) << reports.all();
    EXPECT_EQ(reports.texts[0],
              "mruby error: the game ran out of memory: its scripts may hold 8 MiB (script_memory_bytes of the limits "
              "in conf/conf.json)., code_name: game.rb, line: 0, column: 0.");
    EXPECT_EQ(code.proc, nullptr);
    // The interpreter still runs code that fits.
    reports.texts.clear();
    EXPECT_TRUE(run("$ok = [1, 2, 3].map { |v| v * 2 }"));
    EXPECT_TRUE(reports.texts.empty()) << reports.all();
    expect_all_given_back();
}

// Budgets that run out at every few kilobytes of a compile, in the parser
// and in the code generator: each compile either succeeds or reports the
// lack of memory, and closing gives every byte back.
TEST_F(Wrapper_memory_test, RunningOutAtAnyPointOfACompileIsSafe) {
    const std::string text = generated_code(60, 2000);
    const uint64_t at_open = budget->get_used();
    ASSERT_TRUE(run(text)) << reports.all();
    const uint64_t needed = budget->get_used();
    wrapper.close();
    int ran_out = 0;
    const uint64_t step = std::max<uint64_t>(2 * 1024 + 11, (needed + 65536 - at_open) / 80 | 1);
    for (uint64_t limit = at_open; limit < needed + 65536; limit += step) {
        if (!try_open(limit)) continue;
        if (!compile(text)) {
            ++ran_out;
            EXPECT_EQ(reports.texts.size(), 1u) << limit << ": " << reports.all();
            EXPECT_NE(reports.all().find("ran out of memory"), std::string::npos) << limit << ": " << reports.all();
        }
        expect_all_given_back();
    }
    EXPECT_GT(ran_out, 10);
}

// One script that makes a bit of everything, under budgets that run out at
// every few kilobytes of its way: each run either ends or reports the lack
// of memory, and never leaves a byte charged.
TEST_F(Wrapper_memory_test, RunningOutAtAnyPointOfAScriptIsSafe) {
    const char* script =
        "class Thing; def initialize(n); @n = n; @s = \"t#{n}\"; end; attr_reader :n; end\n"
        "h = {}; a = []; s = ''\n"
        "200.times do |i|\n"
        "  a << Thing.new(i); h[\"k#{i}\".to_sym] = [i, i.to_s * 3]; s << i.to_s\n"
        "  f = Fiber.new { |x| Fiber.yield(x + 1); x }; f.resume(i)\n"
        "  begin; raise ArgumentError, \"bad #{i}\"; rescue => e; a << e.message; end\n"
        "  a << a.map(&:to_s).last(3).join(',') << proc { |v| v + i }.call(i)\n"
        "  a << h.keys.sort_by(&:to_s).first << s.dup.reverse << (1..i).to_a.inject(0) { |t, v| t + v }\n"
        "end\n"
        "$done = a.size\n";
    wrapper.close();
    open(budget_bytes);
    ASSERT_TRUE(run(script));
    ASSERT_TRUE(reports.texts.empty()) << "the script needs more than the budget: " << reports.all();
    const uint64_t needed = budget->get_used();
    wrapper.close();
    open(budget_bytes);
    const uint64_t at_open = budget->get_used();
    wrapper.close();
    int ran_out = 0;
    // Some 80 budgets, each a few kilobytes off a multiple of the last.
    const uint64_t step = std::max<uint64_t>(3 * 1024 + 17, (needed + 65536 - at_open) / 80 | 1);
    for (uint64_t limit = at_open; limit < needed + 65536; limit += step) {
        if (!try_open(limit)) continue;
        if (run(script) && !reports.texts.empty()) {
            ++ran_out;
            EXPECT_NE(reports.texts.back().find("ran out of memory"), std::string::npos)
                << limit << ": " << reports.all();
        }
        expect_all_given_back();
    }
    EXPECT_GT(ran_out, 10);
}

}  // namespace
