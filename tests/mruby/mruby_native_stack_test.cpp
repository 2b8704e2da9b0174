// Recursion through native frames ends in SystemStackError on whichever
// thread runs the interpreter, before that thread's stack runs out, and the
// interpreter goes on.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "mruby/mruby_wrapper.h"
// after mruby.h
#include <mruby/string.h>
#include <mruby/variable.h>

namespace {

using zlt::mruby::Mruby_code;
using zlt::mruby::Mruby_wrapper;

struct Reports {
    std::vector<std::string> texts;
    static void collect(const std::string& text, void* data) { static_cast<Reports*>(data)->texts.push_back(text); }
};

struct Recursion_case {
    const char* label;
    std::string text;
};

// Each rescues what the recursion raises into $caught; the values nest as
// deep as they do only at run time.
const Recursion_case recursion_cases[] = {
    {"to_s interpolating a new object inside a new Fiber",
     "class Deep\n  def to_s\n    Fiber.new { \"<#{self.class.new}>\" }.resume\n  end\nend\n"
     "begin\n  Deep.new.to_s\nrescue SystemStackError => e\n  $caught = e.class.to_s\nend\n"},
    {"join of an Array nested 200,000 deep",
     "a = []\n200_000.times { a = [a] }\n"
     "begin\n  a.join(',')\nrescue SystemStackError => e\n  $caught = e.class.to_s\nend\n"},
    {"a class body block, yielded from native code, that recurses inside a new Fiber",
     "def deep\n  Class.new { Fiber.new { deep }.resume }\nend\n"
     "begin\n  deep\nrescue SystemStackError => e\n  $caught = e.class.to_s\nend\n"},
};

class Native_stack_test : public testing::Test {
protected:
    void SetUp() override {
        wrapper.error_callback = &Reports::collect;
        wrapper.error_callback_data = &reports;
        ASSERT_TRUE(wrapper.open());
    }

    // Compiles and runs `text`, then checks for an exception; false when it did not compile.
    bool run(const std::string& text) {
        code.name = "game.rb";
        wrapper.code_name = code.name;
        const bool compiled = wrapper.parse(text, code);
        wrapper.code_name.clear();
        if (!compiled) return false;
        mrb_top_run(wrapper.mrb, code.proc, mrb_top_self(wrapper.mrb), 0);
        wrapper.check_exception();
        return true;
    }

    std::string global_text(const char* name) {
        mrb_value value = mrb_gv_get(wrapper.mrb, mrb_intern_cstr(wrapper.mrb, name));
        return mrb_string_p(value) ? std::string(RSTRING_PTR(value), static_cast<size_t>(RSTRING_LEN(value)))
                                   : std::string("(not a String)");
    }

    // Every case, then a plain code: the interpreter goes on after each.
    void run_cases() {
        for (const Recursion_case& c : recursion_cases) {
            SCOPED_TRACE(c.label);
            reports.texts.clear();
            mrb_gv_set(wrapper.mrb, mrb_intern_lit(wrapper.mrb, "$caught"), mrb_nil_value());
            ASSERT_TRUE(run(c.text));
            EXPECT_EQ(global_text("$caught"), "SystemStackError");
            EXPECT_TRUE(reports.texts.empty()) << reports.texts.front();
            ASSERT_TRUE(run("$after = [[1, 2], [3]].join('-') + Fiber.new { 'x' }.resume"));
            EXPECT_EQ(global_text("$after"), "1-2-3x");
        }
    }

    Reports reports;
    Mruby_wrapper wrapper;
    Mruby_code code;
};

TEST_F(Native_stack_test, RecursionThroughNativeFramesRaisesSystemStackError) { run_cases(); }

TEST_F(Native_stack_test, UnrescuedItIsAScriptError) {
    ASSERT_TRUE(run("class Deep\n  def to_s\n    Fiber.new { \"<#{Deep.new}>\" }.resume\n  end\nend\nDeep.new.to_s\n"));
    ASSERT_EQ(reports.texts.size(), 1u);
    // The reason first; the frames of the innermost fiber, each level alike, folded.
    EXPECT_EQ(reports.texts[0].rfind("Exception info : stack level too deep (SystemStackError)\n", 0), 0u)
        << reports.texts[0];
    EXPECT_LT(reports.texts[0].size(), 400u) << reports.texts[0];
    // The interpreter's own call limit: hundreds of frames, one line each before.
    wrapper.close();
    ASSERT_TRUE(wrapper.open());
    reports.texts.clear();
    ASSERT_TRUE(run("def f\n  f\nend\nf\n"));
    ASSERT_EQ(reports.texts.size(), 1u);
    const std::string& text = reports.texts[0];
    EXPECT_EQ(text.rfind("Exception info : stack level too deep (SystemStackError)\nfile : game.rb, line : 2, in "
                         "Object.f\n(the line above repeated ",
                         0),
              0u)
        << text;
    const std::string end = " more times)\nfile : game.rb, line : 4\n";
    EXPECT_EQ(text.compare(text.size() - end.size(), end.size(), end), 0) << text;
}

// Every thread has its own bounds: a small stack holds as well as a large one.
TEST_F(Native_stack_test, OnAThreadWithAStackOfItsOwn) {
    for (size_t stack_bytes : {size_t{1} << 20, size_t{32} << 20}) {
        SCOPED_TRACE(stack_bytes);
        std::function<void()> body = [this] { run_cases(); };
        pthread_attr_t attr;
        ASSERT_EQ(pthread_attr_init(&attr), 0);
        ASSERT_EQ(pthread_attr_setstacksize(&attr, stack_bytes), 0);
        pthread_t thread;
        ASSERT_EQ(pthread_create(
                      &thread, &attr,
                      [](void* data) -> void* {
                          (*static_cast<std::function<void()>*>(data))();
                          return nullptr;
                      },
                      &body),
                  0);
        pthread_attr_destroy(&attr);
        pthread_join(thread, nullptr);
    }
}

TEST_F(Native_stack_test, EscapesNestedPastTheStackFailTheCompile) {
    std::string escapes;
    for (int i = 0; i < 500000; ++i) escapes += "\\C-";
    const std::string text = "x = \"" + escapes + "a\"\n";
    EXPECT_FALSE(run(text));
    ASSERT_FALSE(wrapper.error_texts.empty());
    EXPECT_NE(wrapper.error_texts[0].find("stack level too deep (SystemStackError), code_name: game.rb, line: 1"),
              std::string::npos)
        << wrapper.error_texts[0];
    // The next compile and run are whole.
    ASSERT_TRUE(run("$after = \"\\C-a\".ord.to_s"));
    EXPECT_EQ(global_text("$after"), "1");
}

}  // namespace
