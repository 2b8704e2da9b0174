#include "mruby/mruby_wrapper.h"

#include <mruby/error.h>
#include <mruby/proc.h>
#include <mruby/string.h>
#include <mruby/variable.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "mruby/mruby_stop_flag.h"
#include "mruby/mruby_symbol_proc.h"
#include "system/allocation_monitor.h"
#include "system/limits.h"
#include "system/logger.h"

namespace zlt::mruby {

using system::Allocation_monitor;

namespace {

// The parser keeps the first ones only; its count can be higher.
constexpr size_t parser_message_capacity = sizeof(mrb_parser_state::error_buffer) / sizeof(mrb_parser_message);

mrb_value call_inspect(mrb_state* mrb, void* exception) {
    return mrb_funcall(mrb, *static_cast<mrb_value*>(exception), "inspect", 0);
}

// An exception's text read without running script code, as inspect gives it
// by default: where inspect cannot run (a stack too short for one more call,
// as right after a SystemStackError) the reason must still be told.
std::string plain_text(mrb_state* mrb, mrb_value exception) {
    std::string text;
    const RException* object = mrb_exc_ptr(exception);
    // The message is kept in the object or, as first made, among its variables.
    const mrb_value message = (object->flags & MRB_EXC_MESG_STRING_FLAG) != 0 && object->mesg != nullptr
                                  ? mrb_obj_value(object->mesg)
                                  : mrb_iv_get(mrb, exception, mrb_intern_lit(mrb, "mesg"));
    if (mrb_string_p(message)) text.assign(RSTRING_PTR(message), static_cast<size_t>(RSTRING_LEN(message)));
    const char* name = mrb_obj_classname(mrb, exception);
    if (name == nullptr) return text;
    return text.empty() ? name : text + " (" + name + ")";
}

}  // namespace

Mruby_wrapper::~Mruby_wrapper() { close(); }

bool Mruby_wrapper::open(std::shared_ptr<system::Memory_budget> budget) {
    close();
    const uint64_t limit = budget ? budget->get_limit() : UINT64_MAX;
    blocks_charge = system::Memory_charge(std::move(budget));
    blocks.bytes = blocks.floor = 0;
    settle_span = blocks_charge.get_budget() ? 0 : UINT64_MAX;
    hold_bytes = check_bytes = hold_limit(limit);
    raised_at_poll = false;
    collect_asked = false;
    mrb = mrb_open_allocf(&Mruby_wrapper::alloc, this);
    if (mrb == nullptr) {
        system::Logger::log(system::Log_type::Error,
                            "mruby: the interpreter could not be created (its memory budget is " +
                                system::Memory_budget::text_of(limit) + ").");
        blocks_charge = system::Memory_charge();
        return false;
    }
    // mrb_open_allocf keeps its argument for the allocator only.
    mrb->ud = this;
    mrb->memory_check = &Mruby_wrapper::memory_check;
    Mruby_symbol_proc::define(mrb);
    context = mrbc_context_new(mrb);
    if (context == nullptr) {
        system::Logger::log(system::Log_type::Error, "mruby: the compile context could not be created.");
        close();
        return false;
    }
    return true;
}

void Mruby_wrapper::close() {
    if (parser_state != nullptr) {
        mrb_parser_free(parser_state);
        parser_state = nullptr;
    }
    if (context != nullptr) {
        mrbc_context_free(mrb, context);
        context = nullptr;
    }
    if (mrb != nullptr) {
        // The frees of the close settle without touching the state they free.
        mrb_state* closing = mrb;
        mrb = nullptr;
        mrb_close(closing);
    }
    blocks_charge = system::Memory_charge();
    blocks.bytes = blocks.floor = 0;
    settle_span = UINT64_MAX;
    running = 0;
}

bool Mruby_wrapper::parse(const std::string& text, Mruby_code& code) {
    if (mrb == nullptr) return false;
    error_texts.clear();
    mrbc_filename(mrb, context, code.name.c_str());
    context->capture_errors = TRUE;
    context->dump_result = FALSE;
    if (parser_state != nullptr) {
        mrb_parser_free(parser_state);
        parser_state = nullptr;
    }
    const std::shared_ptr<system::Memory_budget>& budget = get_memory_budget();
    const uint64_t refusals = budget ? budget->get_refusals() : 0;
    // Past the budget the compile fails with the parser's or the code
    // generator's own words, or none: the game is told why.
    auto out_of_memory = [this, &budget, refusals] {
        if (!budget || budget->get_refusals() == refusals) return false;
        if (mrb->exc == mrb->nomem_err) mrb->exc = nullptr;
        report_error(out_of_memory_text(), 0, 0);
        return true;
    };
    parser_state = mrb_parse_nstring(mrb, text.data(), text.size(), context);
    if (parser_state == nullptr) {
        if (!out_of_memory())
            system::Logger::log(system::Log_type::Error, "mruby: out of memory while parsing " + code.name + ".");
        return false;
    }
    if (compile_stopped()) return false;
    if (parser_state->nerr != 0 && out_of_memory()) return false;
    if (report_parser_errors()) return false;

    RProc* proc = mrb_generate_code(mrb, parser_state);
    if (proc == nullptr) {
        if (out_of_memory()) return false;
        // The code generator records what it refuses (an invalid yield, too
        // many locals) in the parser state, as the parser does.
        // A failure it gives no message for is no less a code that cannot run.
        if (!report_parser_errors()) report_error("code generation failed", 0, 0);
        return false;
    }
    mrb_parser_free(parser_state);
    parser_state = nullptr;
    MRB_PROC_SET_TARGET_CLASS(proc, mrb->object_class);
    // The engine keeps the procedure past this call: root it.
    mrb_gc_register(mrb, mrb_obj_value(proc));
    code.proc = proc;
    return true;
}

bool Mruby_wrapper::compile_stopped() const {
    // The parser ends at the stop flag; what it says of the cut text is no
    // error of the code's, and the host that stopped is going.
    return Mruby_stop_flag::is_set(mrb);
}

bool Mruby_wrapper::report_parser_errors() {
    size_t recorded = std::min(parser_state->nerr, parser_message_capacity);
    for (size_t i = error_texts.size(); i < recorded; ++i) {
        const mrb_parser_message& message = parser_state->error_buffer[i];
        report_error(message.message != nullptr ? message.message : "", message.lineno, message.column);
    }
    return parser_state->nerr != 0;
}

void Mruby_wrapper::report_error(const std::string& message, int line, int column) {
    std::string error_text = "mruby error: " + message + ", code_name: " + code_name +
                             ", line: " + std::to_string(line) + ", column: " + std::to_string(column) + ".";
    if (error_callback != nullptr) error_callback(error_text, error_callback_data);
    error_texts.push_back(error_text);
}

void Mruby_wrapper::check_exception() {
    if (mrb == nullptr || mrb->exc == nullptr || error_callback == nullptr) return;
    if (Mruby_stop_flag::is_set(mrb)) return;

    int arena = mrb_gc_arena_save(mrb);
    RObject* pending = mrb->exc;
    mrb_value exception = mrb_obj_value(pending);
    const std::string frames = frame_lines(exception);

    // The interpreter's own has no memory for inspect; the engine's says what it refused.
    const bool out_of_memory =
        pending == mrb->nomem_err ||
        mrb_obj_is_kind_of(mrb, exception, mrb_exc_get_id(mrb, mrb_intern_lit(mrb, "NoMemoryError")));
    std::string info;
    if (out_of_memory) info = "Exception info : " + out_of_memory_text();
    if (pending == mrb->nomem_err) {
        mrb_gc_arena_restore(mrb, arena);
        error_callback(info + "\n" + frames, error_callback_data);
        return;
    }

    // inspect runs script code: the pending exception must not look raised
    // by it, and whatever it raises must not replace the pending one.
    mrb_gc_protect(mrb, exception);
    mrb->exc = nullptr;
    mrb_bool failed = FALSE;
    mrb_value inspected = mrb_protect_error(mrb, call_inspect, &exception, &failed);
    const bool text = !failed && mrb_string_p(inspected);
    if (out_of_memory) {
        if (text) info.append(" ").append(RSTRING_PTR(inspected), static_cast<size_t>(RSTRING_LEN(inspected)));
    } else if (failed || !mrb_nil_p(inspected)) {
        info = "Exception info : ";
        if (text)
            info.append(RSTRING_PTR(inspected), static_cast<size_t>(RSTRING_LEN(inspected)));
        else if (mrb_exception_p(exception))
            info += plain_text(mrb, exception);
    }
    mrb->exc = pending;
    mrb_gc_arena_restore(mrb, arena);

    // The reason first: a deep recursion's frames may fill many pages.
    error_callback(info.empty() ? frames : info + "\n" + frames, error_callback_data);
}

std::string Mruby_wrapper::frame_lines(mrb_value exception) {
    const mrb_backtrace_frame* frames = nullptr;
    const mrb_int count = mrb_exc_backtrace_frames(mrb, exception, &frames);
    std::vector<std::string> lines;
    for (mrb_int i = 0; i < count; ++i) {
        const mrb_backtrace_frame& frame = frames[i];
        // Native frames and frames without a line of their own.
        if (!frame.own_line) continue;
        std::string line = "file : ";
        line += frame.filename != nullptr ? frame.filename : "(unknown)";
        line += ", line : " + std::to_string(frame.lineno);
        if (frame.method_id != 0) {
            line += ", in ";
            if (frame.class_name != 0) {
                line += mrb_sym_name(mrb, frame.class_name);
                line += frame.class_sep;
            }
            line += mrb_sym_name(mrb, frame.method_id);
        }
        lines.push_back(std::move(line));
    }
    return folded(lines);
}

std::string Mruby_wrapper::folded(const std::vector<std::string>& lines) {
    // A run of one to folded_period_limit lines that comes three times or
    // more in a row is written once, with how often it came again.
    constexpr size_t folded_period_limit = 8;
    constexpr size_t fold_from = 3;
    std::string text;
    size_t i = 0;
    while (i < lines.size()) {
        size_t best_period = 0;
        size_t best_times = 1;
        for (size_t period = 1; period <= folded_period_limit && i + period * fold_from <= lines.size(); ++period) {
            size_t times = 1;
            while (i + (times + 1) * period <= lines.size() &&
                   std::equal(lines.begin() + static_cast<std::ptrdiff_t>(i),
                              lines.begin() + static_cast<std::ptrdiff_t>(i + period),
                              lines.begin() + static_cast<std::ptrdiff_t>(i + times * period)))
                ++times;
            if (times >= fold_from && times * period > best_times * best_period) {
                best_period = period;
                best_times = times;
            }
        }
        if (best_period == 0) {
            text += lines[i++] + "\n";
            continue;
        }
        for (size_t k = i; k < i + best_period; ++k) text += lines[k] + "\n";
        const std::string above =
            best_period == 1 ? "(the line above" : "(the " + std::to_string(best_period) + " lines above";
        text += above + " repeated " + std::to_string(best_times - 1) + " more times)\n";
        i += best_period * best_times;
    }
    return text;
}

std::string Mruby_wrapper::out_of_memory_text() const {
    const std::shared_ptr<system::Memory_budget>& budget = get_memory_budget();
    // Without a budget (tests of the interpreter alone) the default names it.
    const uint64_t limit = budget ? budget->get_limit() : system::Limits().script_memory_bytes;
    return "the game ran out of memory: its scripts may hold " + system::Memory_budget::text_of(limit) +
           " (script_memory_bytes of the limits in conf/conf.json).";
}

bool Mruby_wrapper::settle_blocks() {
    const uint64_t held = blocks_charge.get();
    const bool grown = blocks.bytes > held;
    if (grown) {
        // A step ahead where the budget has room for it, else the blocks alone.
        if (!blocks_charge.set(blocks.bytes + block_step) && !blocks_charge.set(blocks.bytes)) return false;
    } else if (blocks.bytes + 2 * block_step < held) {
        blocks_charge.set(blocks.bytes + block_step);
    }
    blocks.floor = blocks_charge.get() > 2 * block_step ? blocks_charge.get() - 2 * block_step : 0;
    settle_span = blocks_charge.get() - blocks.floor;
    check_memory(grown);
    return true;
}

void Mruby_wrapper::blocks_freed(void* wrapper) { static_cast<Mruby_wrapper*>(wrapper)->settle_blocks(); }

void Mruby_wrapper::check_memory(bool grown) {
    const system::Memory_budget& budget = *blocks_charge.get_budget();
    if (raised_at_poll) {
        if (budget.get_used() >= hold_bytes) return;
        // The game freed what it held: the error it was asked for, if still
        // pending, is not due any more.
        raised_at_poll = false;
        check_bytes = hold_bytes;
        if (mrb != nullptr) Mruby_stop_flag::clear_memory_error(mrb);
        return;
    }
    // Only where a block is asked for, never from a free, which may be the
    // collector's own; the collection itself waits for the collector's next
    // step, the one point where it is safe.
    if (!grown || budget.get_used() <= check_bytes || collect_asked || mrb == nullptr) return;
    collect_asked = true;
    mrb->gc.threshold = 0;
}

int Mruby_wrapper::memory_check(mrb_state* mrb) {
    auto* self = static_cast<Mruby_wrapper*>(mrb->allocf_ud);
    if (self == nullptr || !self->collect_asked) return 0;
    self->collect_asked = false;
    // Its frees settle the blocks again on the way.
    mrb_full_gc(mrb);
    const system::Memory_budget& budget = *self->blocks_charge.get_budget();
    const uint64_t held = budget.get_used();
    const uint64_t limit = budget.get_limit();
    if (held <= self->hold_bytes) {
        self->check_bytes = std::max(self->hold_bytes, held + (limit - held) / 2);
        return 1;
    }
    self->raised_at_poll = true;
    self->check_bytes = UINT64_MAX;
    Mruby_stop_flag::ask_memory_error(mrb);
    return 1;
}

void* Mruby_wrapper::alloc(mrb_state*, void* block, size_t size, void* user_data) {
    // Always the wrapper: the interpreter hands it to every call. Both ways
    // are one call on, so that a free costs no frame of its own here.
    auto* self = static_cast<Mruby_wrapper*>(user_data);
    if (size == 0) return Allocation_monitor::free_counted(block, self->blocks);
    return self->allocate(block, size);
}

void* Mruby_wrapper::allocate(void* block, size_t size) {
    // A block costs the budget what it takes of the heap, header included.
    constexpr size_t overhead = Allocation_monitor::block_overhead;
    if (size > SIZE_MAX - overhead) return nullptr;
    // Both blocks are held while one is copied into the other. One compare
    // tells both ways out of the settled range.
    blocks.bytes += size + overhead;
    if (blocks.bytes - blocks.floor > settle_span && !settle_blocks()) {
        blocks.bytes -= size + overhead;
        return nullptr;
    }
    Allocation_monitor* monitor = Allocation_monitor::get_instance_pointer();
    std::unique_lock<system::Mutex> hold;
    if (monitor != nullptr) hold = std::unique_lock<system::Mutex>(monitor->get_lock());
    void* resized = Allocation_monitor::alloc(size);
    // On failure the old block stays valid, as realloc leaves it.
    if (resized == nullptr) {
        blocks.bytes -= size + overhead;
        return nullptr;
    }
    if (block == nullptr) return resized;
    std::memcpy(resized, block, std::min(Allocation_monitor::get_requested_size(block), size));
    Allocation_monitor::free_counted(block, blocks);
    return resized;
}

void Mruby_wrapper::define_class_method(RClass* klass, const std::string& name, mrb_func_t function, unsigned int) {
    if (mrb == nullptr || klass == nullptr) return;
    mrb_define_class_method(mrb, klass, name.c_str(), function, MRB_ARGS_ANY());
}

}  // namespace zlt::mruby
