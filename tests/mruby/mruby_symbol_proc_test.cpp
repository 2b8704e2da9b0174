#include "mruby/mruby_symbol_proc.h"

#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/string.h>
#include <mruby/variable.h>

#include <string>

#include "mruby/mruby_wrapper.h"

namespace {

using zlt::mruby::Mruby_code;
using zlt::mruby::Mruby_wrapper;

// The interpreter's own Symbol#to_proc, word for word, as the reference,
// and the outcome of a call: its value's inspect or its error's class and
// message.
const char* const prelude = R"(
class Symbol
  def ruby_to_proc
    ->(obj,*args,**opts,&block) do
      obj.__send__(self, *args, **opts, &block)
    end
  end
end
def outcome
  yield.inspect
rescue Exception => e
  "#{e.class}: #{e.message}"
end
class Integer
  def pause = (Fiber.yield(self) || 0) + 10
end
class Keyed
  define_method(:closure) { return :returned; :not_here }
  def early
    [1, 2].each { |x| return x * 100 }
    :not_here
  end
  def pair(a, b: 2) = [a, b]
  def method_missing(name, *args) = [:missing, name, args]
end
)";

class Symbol_proc_test : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(wrapper.open());
        ASSERT_EQ(evaluate(prelude, "nil"), "nil");
    }

    // `expression`'s outcome after `setup`, both run as one script.
    std::string evaluate(const std::string& setup, const std::string& expression) {
        Mruby_code code;
        code.name = "case.rb";
        if (!wrapper.parse(setup + "\n$outcome = outcome { " + expression + " }", code)) return "syntax error";
        mrb_state* mrb = wrapper.mrb;
        mrb_top_run(mrb, code.proc, mrb_top_self(mrb), 0);
        if (mrb->exc != nullptr) return "escaped";
        const mrb_value text = mrb_gv_get(mrb, mrb_intern_lit(mrb, "$outcome"));
        return mrb_string_p(text) ? std::string(RSTRING_PTR(text), RSTRING_LEN(text)) : "no text";
    }

    // `expression` with TO_PROC as the C to_proc, and as the reference.
    void expect_same(const std::string& expression) {
        std::string ours = expression, reference = expression;
        for (std::string* text : {&ours, &reference}) {
            const std::string name = text == &ours ? "to_proc" : "ruby_to_proc";
            for (size_t at; (at = text->find("TO_PROC")) != std::string::npos;) text->replace(at, 7, name);
        }
        const std::string expected = evaluate("", reference);
        EXPECT_EQ(evaluate("", ours), expected) << expression;
        EXPECT_NE(expected, "escaped") << expression;
    }

    Mruby_wrapper wrapper;
};

TEST_F(Symbol_proc_test, CallsAnswerAsTheInterpretersOwn) {
    const char* const cases[] = {
        ":upcase.TO_PROC.call('ab')",
        ":+.TO_PROC.call(1, 2)",
        ":push.TO_PROC.call(*[[1], 2, 3])",
        ":map.TO_PROC.call([1, 2]) { |x| x * 10 }",
        "[1, 2].map(&:to_s.TO_PROC)",
        "[[1, 2], [3]].each(&:reverse!.TO_PROC)",
        "{a: 1}.map(&:first.TO_PROC)",
        ":pair.TO_PROC.call(Keyed.new, 1)",
        ":size.TO_PROC.yield('abc', 'ignored')",
        // The errors: no receiver, a method it lacks, wrong arguments to the method.
        ":upcase.TO_PROC.call",
        ":absent.TO_PROC.call(1)",
        ":upcase.TO_PROC.call('a', 1, 2, 3)",
        ":upcase.TO_PROC.call(nil)",
        // What the proc says of itself.
        ":upcase.TO_PROC.lambda?",
        ":upcase.TO_PROC.arity",
        ":upcase.TO_PROC.class",
        // A method that yields its fiber, a closure's return, blocks passed on.
        "f = Fiber.new { [1, 2].map(&:pause.TO_PROC) }; [f.resume, f.resume, f.resume]",
        "f = Fiber.new { :pause.TO_PROC.call(3) }; [f.resume, f.resume]",
        "[Keyed.new].map(&:closure.TO_PROC)",
        "[Keyed.new].map(&:early.TO_PROC)",
        "[[3, 1, 2]].map(&:sort_by.TO_PROC) rescue $!.class",
        ":+.TO_PROC.call(*[])",
        "[[1, 2], [3, 4]].each_with_index.map(&:first.TO_PROC)",
        ":each_slice.TO_PROC.call([1, 2, 3], 2) { |s| break s }",
    };
    for (const char* expression : cases) expect_same(expression);
}

// The interpreter's own loses method_missing's arguments (mrb_funcall reads
// them before it has copied them in); these get them.
TEST_F(Symbol_proc_test, MethodMissingGetsTheArguments) {
    EXPECT_EQ(evaluate("", ":absent.to_proc.call(Keyed.new, 4, 'x')"), "[:missing, :absent, [4, \"x\"]]");
    EXPECT_EQ(evaluate("", "[Keyed.new].map(&:absent)"), "[[:missing, :absent, []]]");
}

TEST_F(Symbol_proc_test, OtherProcsKeepTheirArity) {
    const struct {
        const char* proc;
        const char* arity;
    } cases[] = {
        {"proc {}", "0"},           {"proc { |a, b| }", "2"},   {"proc { |*a| }", "-1"},
        {"->(a, b = 1) {}", "-2"},  {"->(a, *b, c) {}", "-3"}, {"->() {}", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(evaluate("", std::string(c.proc) + ".arity"), c.arity) << c.proc;
}

TEST_F(Symbol_proc_test, ProcsOutliveACollectionAndKeepTheirSymbol) {
    EXPECT_EQ(evaluate("$p = :succ.to_proc\nGC.start\n'x' * 1000\nGC.start", "[$p.call(1), $p.call('a')]"),
              "[2, \"b\"]");
}

}  // namespace
