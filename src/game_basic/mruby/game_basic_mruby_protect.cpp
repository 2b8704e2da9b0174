/*
 * Calls a script method for engine code and turns both kinds of failure into nil and a flag.
 * funcall() packs the call into a Send on its own stack and runs send_body under
 * mrb_protect_error. A script raise comes back as the result with `raised` set, a C++ exception as
 * text in the Send, so each takes its own way to the log or the host.
 */
#include "game_basic/mruby/game_basic_mruby_protect.h"

#include "mruby/mruby_wrapper.h"
#include "system/logger.h"

namespace zlt::game_basic {

namespace {

struct Send {
    mrb_value receiver;
    mrb_sym method;
    mrb_int argc;
    const mrb_value* argv;
    std::string failure;
};

mrb_value send_body(mrb_state* mrb, void* data) {
    Send* send = static_cast<Send*>(data);
    try {
        return mrb_funcall_argv(mrb, send->receiver, send->method, send->argc, send->argv);
    } catch (mrb_jmpbuf_impl) {
        // Where mruby is built to raise by C++ throw, this is the raise itself: it must reach
        // mrb_protect_error, or the catch-all below would take it for an engine failure.
        throw;
    } catch (const std::exception& error) {
        send->failure = error.what();
    } catch (...) {
        send->failure = "unknown engine failure";
    }
    return mrb_nil_value();
}

}  // namespace

mrb_value Game_basic_mruby_protect::funcall(Game_basic_object_mruby& host, mrb_value receiver, const char* method,
                                            mrb_int argc, const mrb_value* argv, bool* failed) {
    mrb_state* mrb = host.get_mrb();
    if (mrb == nullptr) {
        if (failed != nullptr) *failed = true;
        return mrb_nil_value();
    }
    // Interning needs a live interpreter, hence the null check ahead of the other overload's own.
    return funcall(host, receiver, mrb_intern_cstr(mrb, method), argc, argv, failed);
}

mrb_value Game_basic_mruby_protect::funcall(Game_basic_object_mruby& host, mrb_value receiver, mrb_sym method,
                                            mrb_int argc, const mrb_value* argv, bool* failed) {
    if (failed != nullptr) *failed = false;
    mrb_state* mrb = host.get_mrb();
    if (mrb == nullptr) {
        if (failed != nullptr) *failed = true;
        return mrb_nil_value();
    }
    Send send{receiver, method, argc, argv, std::string()};
    mrb_bool raised = FALSE;
    // The interpreter keeps the result in the caller's arena.
    mrb_value result = mrb_protect_error(mrb, &send_body, &send, &raised);
    if (raised) {
        report(host, result);
        // After a raise the result is the exception object; nil keeps the caller from taking it
        // for a return value.
        result = mrb_nil_value();
    }
    if (!send.failure.empty()) {
        log_failure(mrb_sym_name(mrb, method), send.failure);
        result = mrb_nil_value();
    }
    if ((raised || !send.failure.empty()) && failed != nullptr) *failed = true;
    return result;
}

void Game_basic_mruby_protect::report(Game_basic_object_mruby& host, mrb_value exception) {
    mrb_state* mrb = host.get_mrb();
    if (mrb == nullptr) return;
    // mrb_protect_error has cleared the pending exception, and check_exception() is passed none,
    // so it goes back first.
    if (mrb_exception_p(exception)) mrb->exc = mrb_obj_ptr(exception);
    host.check_exception();
}

void Game_basic_mruby_protect::log_failure(const char* what, const std::string& text) {
    system::Logger::log(system::Log_type::Error,
                        std::string("script call ") + (what != nullptr ? what : "") + " failed in the engine: " + text);
}

}  // namespace zlt::game_basic
