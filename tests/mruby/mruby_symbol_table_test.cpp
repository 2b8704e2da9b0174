// The interpreter's symbol table at scale and under refused allocations:
// ids, names and Symbol.all_symbols stay right, and finding or adding a
// symbol does not cost more as the table grows.
#include <gtest/gtest.h>
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/error.h>
#include <mruby/presym.h>
#include <mruby/string.h>
#include <mruby/variable.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "mruby/mruby_wrapper.h"

namespace {

using Clock = std::chrono::steady_clock;
using zlt::mruby::Mruby_code;
using zlt::mruby::Mruby_wrapper;

std::string name_of(mrb_state* mrb, mrb_sym sym) {
    mrb_int length = 0;
    const char* name = mrb_sym_name_len(mrb, sym, &length);
    return name == nullptr ? "<none>" : std::string(name, static_cast<size_t>(length));
}

// Runs `text`; its value's inspect, or the class and message of its error.
std::string evaluate(Mruby_wrapper& wrapper, const std::string& text) {
    Mruby_code code;
    code.name = "case.rb";
    if (!wrapper.parse("$outcome = begin\n" + text + "\nrescue Exception => e\n\"#{e.class}: #{e.message}\"\nend.inspect",
                       code))
        return "syntax error";
    mrb_state* mrb = wrapper.mrb;
    mrb_top_run(mrb, code.proc, mrb_top_self(mrb), 0);
    if (mrb->exc != nullptr) return "escaped";
    const mrb_value outcome = mrb_gv_get(mrb, mrb_intern_lit(mrb, "$outcome"));
    return mrb_string_p(outcome) ? std::string(RSTRING_PTR(outcome), RSTRING_LEN(outcome)) : "no text";
}

// 200,000 distinct names take a second with a table whose cost does not
// grow with its size, and minutes with one that scans: the deadline only
// stops the latter in reasonable time, the checks are what the case tests.
constexpr int symbol_count = 200000;
constexpr int batch = 10000;
constexpr std::chrono::seconds deadline{30};

TEST(Symbol_table_test, ManySymbolsKeepTheirIdsAndNames) {
    Mruby_wrapper wrapper;
    ASSERT_TRUE(wrapper.open());
    mrb_state* mrb = wrapper.mrb;
    const Clock::time_point start = Clock::now();
    auto in_time = [&start] { return Clock::now() - start < deadline; };

    // Made by the script as a game makes them, in batches between the checks of time.
    ASSERT_EQ(evaluate(wrapper, "$made = []; nil"), "nil");
    for (int from = 0; from < symbol_count; from += batch) {
        ASSERT_TRUE(in_time()) << "only " << from << " symbols made in " << deadline.count() << " s";
        const std::string text = "(" + std::to_string(from) + "..." + std::to_string(from + batch) +
                                 ").each { |i| $made << \"s#{i}\".to_sym }; nil";
        ASSERT_EQ(evaluate(wrapper, text), "nil");
    }

    // Each name maps to its id and back, from C as from the script; new
    // symbols get consecutive ids.
    const mrb_value made = mrb_gv_get(mrb, mrb_intern_lit(mrb, "$made"));
    ASSERT_EQ(RARRAY_LEN(made), symbol_count);
    const mrb_sym first = mrb_symbol(RARRAY_PTR(made)[0]);
    int wrong = 0;
    for (int i = 0; i < symbol_count; ++i) {
        if (i % batch == 0) {
            ASSERT_TRUE(in_time()) << "only " << i << " symbols looked up";
        }
        const std::string name = "s" + std::to_string(i);
        const mrb_sym sym = mrb_symbol(RARRAY_PTR(made)[i]);
        const mrb_value checked = mrb_check_intern(mrb, name.data(), name.size());
        const bool right = sym == first + static_cast<mrb_sym>(i) && name_of(mrb, sym) == name &&
                           mrb_intern(mrb, name.data(), name.size()) == sym && mrb_symbol_p(checked) &&
                           mrb_symbol(checked) == sym;
        if (!right && ++wrong <= 5) ADD_FAILURE() << name << " is not symbol " << sym;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(mrb_nil_p(mrb_check_intern_cstr(mrb, "s200000")));
    EXPECT_TRUE(mrb_nil_p(mrb_check_intern_cstr(mrb, "s-1")));

    // Symbol.all_symbols lists each once; interning again adds none.
    ASSERT_TRUE(in_time());
    EXPECT_EQ(evaluate(wrapper,
                       "all = Symbol.all_symbols\n"
                       "again = (0...$made.size).count { |i| \"s#{i}\".to_sym.equal?($made[i]) }\n"
                       "[all.size == all.uniq.size, ($made - all).size, again, Symbol.all_symbols.size == all.size]"),
              "[true, 0, " + std::to_string(symbol_count) + ", true]");
    EXPECT_TRUE(in_time()) << "the checks took more than " << deadline.count() << " s";
}

// Names the table holds (empty, with NUL bytes, multi-byte, long) and
// names of preset symbols, which keep their ids.
TEST(Symbol_table_test, UnusualNamesAndPresetNames) {
    Mruby_wrapper wrapper;
    ASSERT_TRUE(wrapper.open());
    mrb_state* mrb = wrapper.mrb;
    const std::string names[] = {"", std::string("a\0b", 3), std::string("\0", 1), "\xc3\xa4\xe5\x90\x8d",
                                 std::string(5000, 'x'), "s1", "S1"};
    std::vector<mrb_sym> ids;
    for (const std::string& name : names) ids.push_back(mrb_intern(mrb, name.data(), name.size()));
    for (size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(name_of(mrb, ids[i]), names[i]) << i;
        EXPECT_EQ(mrb_intern(mrb, names[i].data(), names[i].size()), ids[i]) << i;
        for (size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]) << i << " " << j;
    }
    EXPECT_EQ(mrb_intern_cstr(mrb, "initialize"), MRB_SYM(initialize));
    EXPECT_EQ(mrb_intern_cstr(mrb, "to_s"), MRB_SYM(to_s));
    EXPECT_EQ(evaluate(wrapper, "[:\"a\\0b\".to_s == \"a\\0b\", :\"\".to_s, \"s1\".to_sym.equal?(:s1), :S1.size]"),
              "[true, \"\", true, 2]");
}

// An allocator that refuses every request from the n-th one on while armed.
struct Refusal {
    bool armed = false;
    long left = 0;
    long refused = 0;

    static void* alloc(mrb_state*, void* block, size_t size, void* data) {
        Refusal& self = *static_cast<Refusal*>(data);
        if (size == 0) {
            std::free(block);
            return nullptr;
        }
        if (self.armed && self.left-- <= 0) {
            ++self.refused;
            return nullptr;
        }
        return std::realloc(block, size);
    }
};

struct Intern_call {
    const std::string* name;
    mrb_sym sym;
    static mrb_value run(mrb_state* mrb, void* data) {
        Intern_call& call = *static_cast<Intern_call*>(data);
        call.sym = mrb_intern(mrb, call.name->data(), call.name->size());
        return mrb_nil_value();
    }
};

// Each new symbol is added with its first allocation refused, then its
// second, ... until it goes through: the table and its index grow many
// times on the way, and a refusal at any step raises NoMemoryError and
// leaves the table as it was.
TEST(Symbol_table_test, RefusedAllocationsLeaveTheTableAsItWas) {
    Refusal refusal;
    mrb_state* mrb = mrb_open_allocf(&Refusal::alloc, &refusal);
    ASSERT_NE(mrb, nullptr);
    std::vector<std::string> names;
    std::vector<mrb_sym> ids;
    int raised_other = 0;
    int refusals_seen = 0;
    for (int i = 0; i < 4000; ++i) {
        names.push_back("r" + std::to_string(i));
        Intern_call call{&names.back(), 0};
        const mrb_sym before = mrb->symidx;
        for (long n = 0;; ++n) {
            ASSERT_LT(n, 10) << names.back() << ": never added";
            // The arena keeps the error: restored each time, it never grows while refusing.
            const int arena = mrb_gc_arena_save(mrb);
            refusal.armed = true;
            refusal.left = n;
            mrb_bool error = FALSE;
            const mrb_value result = mrb_protect_error(mrb, &Intern_call::run, &call, &error);
            refusal.armed = false;
            mrb_gc_arena_restore(mrb, arena);
            if (!error) break;
            ++refusals_seen;
            mrb->exc = nullptr;
            if (mrb_immediate_p(result) || mrb_obj_ptr(result) != mrb->nomem_err) ++raised_other;
            ASSERT_EQ(mrb->symidx, before) << names.back() << " after " << n << " allocations";
            ASSERT_EQ(mrb_intern_check(mrb, names.back().data(), names.back().size()), 0u) << names.back();
        }
        ids.push_back(call.sym);
    }
    EXPECT_EQ(raised_other, 0);
    EXPECT_GT(refusals_seen, 4000);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(mrb_intern_check(mrb, names[i].data(), names[i].size()), ids[i]) << names[i];
        EXPECT_EQ(name_of(mrb, ids[i]), names[i]);
        if (i > 0) {
            EXPECT_EQ(ids[i], ids[i - 1] + 1) << names[i];
        }
    }
    mrb_close(mrb);
}

// Past the largest id a new symbol would wrap into the preset ones: it
// raises instead, and the table stays as it was. The table is made to look
// full by its count alone, which is all that a new symbol's id comes from.
TEST(Symbol_table_test, FullTableRaisesAndAddsNothing) {
    mrb_state* mrb = mrb_open();
    ASSERT_NE(mrb, nullptr);
    const mrb_sym count = mrb->symidx;
    const std::string known = "known_before", name = "one_too_many";
    const mrb_sym known_sym = mrb_intern(mrb, known.data(), known.size());
    mrb->symidx = UINT32_MAX - MRB_PRESYM_MAX;
    Intern_call call{&name, 0};
    mrb_bool error = FALSE;
    const mrb_value result = mrb_protect_error(mrb, &Intern_call::run, &call, &error);
    mrb->symidx = count + 1;
    ASSERT_TRUE(error);
    const mrb_value message = mrb_funcall(mrb, result, "inspect", 0);
    EXPECT_EQ(std::string(RSTRING_PTR(message), RSTRING_LEN(message)), "symbol table overflow (RuntimeError)");
    EXPECT_EQ(mrb_intern_check(mrb, name.data(), name.size()), 0u);
    EXPECT_EQ(mrb_intern_check(mrb, known.data(), known.size()), known_sym);
    EXPECT_EQ(mrb_intern(mrb, name.data(), name.size()), known_sym + 1);
    mrb_close(mrb);
}

}  // namespace
