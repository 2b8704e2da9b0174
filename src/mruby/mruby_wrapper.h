#pragma once
#include <mruby.h>
#include <mruby/compile.h>

#include <cstddef>
#include <string>
#include <vector>

#include "mruby/mruby_code.h"

namespace zlt::game_basic {
class Game_basic_object_mruby;
}

namespace zlt::mruby {

// One interpreter with its compile context. Syntax errors of a parse and
// exceptions that escape a run become plain texts handed to one error
// call-back. All interpreter memory goes through the allocation monitor.
// No lock: used by one thread at a time.
class Mruby_wrapper {
public:
    using Error_callback = void (*)(const std::string& text, void* data);

    Mruby_wrapper() = default;
    virtual ~Mruby_wrapper();
    Mruby_wrapper(const Mruby_wrapper&) = delete;
    Mruby_wrapper& operator=(const Mruby_wrapper&) = delete;

    // A fresh interpreter (an open one is closed first) whose user data is
    // this wrapper; false (logged) when it cannot be created.
    bool open();
    void close();
    // Compiles `text` into `code.proc`; reports each syntax error, and an
    // error of the code generation the same way.
    bool parse(const std::string& text, Mruby_code& code);
    // Reports the pending exception, if any, without clearing it. Nothing is
    // reported once the stop flag is set: a stop is not a script error.
    void check_exception();
    // The interpreter's allocation function (its first call has mrb null).
    static void* alloc(mrb_state* mrb, void* block, size_t size, void* user_data);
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
    // Reports the errors the parser state holds that are not reported yet;
    // true when it holds any.
    bool report_parser_errors();
    void report_error(const std::string& message, int line, int column);
};

}  // namespace zlt::mruby
