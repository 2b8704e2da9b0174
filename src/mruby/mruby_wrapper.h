#pragma once
#include <mruby.h>
#include <mruby/compile.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "mruby/mruby_code.h"
#include "system/allocation_monitor.h"
#include "system/memory_charge.h"

namespace zlt::game_basic {
class Game_basic_object_mruby;
}

namespace zlt::mruby {

// One interpreter with its compile context. Syntax errors of a parse and
// exceptions that escape a run become plain texts handed to one error
// call-back. All interpreter memory goes through the allocation monitor and
// counts against the project's memory budget: the allocation function adds
// each block to a plain counter and settles it with the budget only in
// steps of block_step. Once the budget runs low the collector's next step
// is a full collection, and when the scripts still hold too much the
// virtual machine raises NoMemoryError at its next poll, where that is
// safe; past the budget itself the allocation function answers null, and
// the interpreter collects and raises where it asked. No lock: used by one
// thread at a time.
class Mruby_wrapper {
public:
    using Error_callback = void (*)(const std::string& text, void* data);

    Mruby_wrapper() = default;
    virtual ~Mruby_wrapper();
    Mruby_wrapper(const Mruby_wrapper&) = delete;
    Mruby_wrapper& operator=(const Mruby_wrapper&) = delete;

    // A fresh interpreter (an open one is closed first) whose user data is
    // this wrapper, counted against `budget` (none: nothing is counted);
    // false (logged) when it cannot be created.
    bool open(std::shared_ptr<system::Memory_budget> budget = {});
    void close();
    // Compiles `text` into `code.proc`; reports each syntax error, and an
    // error of the code generation the same way. The stop flag ends a
    // compile: it fails and reports nothing.
    bool parse(const std::string& text, Mruby_code& code);
    // Reports the pending exception, if any, without clearing it: its
    // "Exception info : " line first, then its frames, a run of frames that
    // repeats three times or more written once with its count. Nothing is
    // reported once the stop flag is set: a stop is not a script error.
    // NoMemoryError is told as the game running out of memory, without
    // running script code, which would need memory.
    void check_exception();
    // What a game that ran out of memory is told.
    std::string out_of_memory_text() const;
    // The interpreter's allocation function (its first call has mrb null);
    // `user_data` is the wrapper, whose counter it keeps.
    static void* alloc(mrb_state* mrb, void* block, size_t size, void* user_data);
    // The budget of the open interpreter (kept by whoever charged it, so a
    // release after the close still finds it); null while closed.
    const std::shared_ptr<system::Memory_budget>& get_memory_budget() const { return blocks_charge.get_budget(); }
    // What the interpreter's blocks hold against the budget is settled, at
    // an allocation, in steps of this: up to one step ahead of them, and
    // given back once two steps are free. Other charges of the budget may
    // find up to two steps less room than there is; the interpreter's own
    // blocks are refused only past the budget.
    static constexpr uint64_t block_step = 64 * 1024;
    // What the scripts may hold after a collection: the rest of the budget
    // is what native steps may take between two polls, and what a rescue
    // clause may use.
    static uint64_t hold_limit(uint64_t limit) { return limit - limit / 8; }
    // The declared argument count documents the method only: the method checks its
    // own arguments, so the interpreter is told to accept any.
    void define_class_method(RClass* klass, const std::string& name, mrb_func_t function, unsigned int aspec);

    mrb_state* mrb = nullptr;
    mrbc_context* context = nullptr;
    mrb_parser_state* parser_state = nullptr;
    int running = 0;
    Mruby_code* current_code = nullptr;
    std::string code_name;
    game_basic::Game_basic_object_mruby* owner = nullptr;
    std::vector<std::string> error_texts;
    void* error_callback_data = nullptr;
    Error_callback error_callback = nullptr;

private:
    // Settles the blocks with the budget; false when the budget has no room
    // for them. Past the point where the scripts should collect, it asks
    // the collector for a full collection at its next step.
    bool settle_blocks();
    // The collector's step, asked for: collects, and when the scripts
    // still hold more than hold_bytes asks the virtual machine for
    // NoMemoryError at its next poll.
    static int memory_check(mrb_state* mrb);
    // The allocation function's allocation and resize.
    void* allocate(void* block, size_t size);
    void check_memory(bool grown);

    // The interpreter's blocks, headers included (script thread). Outside
    // [floor, floor + settle_span] they settle: past what the budget holds
    // for them, or two steps below it.
    system::Allocation_monitor::Block_count blocks{0, 0, &Mruby_wrapper::blocks_freed, this};
    uint64_t settle_span = UINT64_MAX;
    static void blocks_freed(void* wrapper);
    system::Memory_charge blocks_charge;
    // hold_limit of the budget.
    uint64_t hold_bytes = 0;
    // Past this the budget's use collects: halfway from what the last
    // collection left to the budget, so that a game close to its limit
    // does not collect at every step.
    uint64_t check_bytes = 0;
    // After a NoMemoryError was asked for, until the scripts hold less than
    // hold_bytes again: no more of them, so the rescue clause can run.
    bool raised_at_poll = false;
    bool collect_asked = false;

    // The exception's frames with a line of their own, one a line, innermost
    // first, repeated runs folded.
    std::string frame_lines(mrb_value exception);
    static std::string folded(const std::vector<std::string>& lines);
    // The stop flag was set before or during the parse, which then failed.
    bool compile_stopped() const;
    // Reports the errors the parser state holds that are not reported yet;
    // true when it holds any.
    bool report_parser_errors();
    void report_error(const std::string& message, int line, int column);
};

}  // namespace zlt::mruby
