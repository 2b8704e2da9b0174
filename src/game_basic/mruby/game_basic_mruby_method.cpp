/*
 * Registers a table of script methods on their interpreter classes: each row's class is looked up
 * by name first, and the first name that cannot be found ends the run.
 */
#include "game_basic/mruby/game_basic_mruby_method.h"

#include <mruby/class.h>

#include <string>

#include "system/logger.h"

namespace zlt::game_basic {

namespace {

RClass* find_class(mrb_state* mrb, const char* name) {
    const std::string text = name;
    if (text == "Object") return mrb->object_class;
    if (text == "String") return mrb->string_class;
    // mrb_class_get raises for an unknown name, so asking first turns that case into a null that
    // define() can log.
    if (!mrb_class_defined(mrb, name)) return nullptr;
    return mrb_class_get(mrb, name);
}

}  // namespace

bool Game_basic_mruby_method::define(mrb_state* mrb, const Game_basic_mruby_method* table, size_t count) {
    if (mrb == nullptr) return false;
    for (size_t i = 0; i < count; ++i) {
        const Game_basic_mruby_method& method = table[i];
        RClass* klass = find_class(mrb, method.class_name);
        if (klass == nullptr) {
            system::Logger::log(system::Log_type::Error, std::string("script class ") + method.class_name +
                                                             " is not defined for " + method.name + ".");
            // Rows before this one stay defined; with a bad class in row 3, rows 1 and 2 are
            // already in place.
            return false;
        }
        if (method.kind == Kind::class_method)
            mrb_define_class_method(mrb, klass, method.name, method.function, method.arity);
        else
            mrb_define_method(mrb, klass, method.name, method.function, method.arity);
    }
    return true;
}

}  // namespace zlt::game_basic
