/*
 * Turns script values into JSON trees and back, and holds helpers for cache paths, the project of
 * the running script code and packed colours. A public conversion builds one walker, with a flag
 * for the plain or the save-data form, and the walker recurses through the containers while it
 * tracks the nesting in its own fields, so a walker serves one conversion. The way to JSON gives
 * its arena slots back as it goes. The way back parks new objects in an Array, because the arena
 * scopes inside the walk end before the result is used.
 */
#include "game_basic/mruby/game_basic_mruby_utility.h"

#include <mruby/array.h>
#include <mruby/debug.h>
#include <mruby/hash.h>
#include <mruby/irep.h>
#include <mruby/proc.h>
#include <mruby/string.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <vector>

#include "game_basic/game_basic_json_utility.h"
#include "game_basic/mruby/game_basic_mruby_bridge.h"

namespace zlt::game_basic {

namespace {

// Every step of a conversion gives back the arena slots it used, also when
// a raise unwinds it.
class Arena_scope {
public:
    explicit Arena_scope(mrb_state* mrb) : mrb(mrb), index(mrb_gc_arena_save(mrb)) {}
    ~Arena_scope() { mrb_gc_arena_restore(mrb, index); }
    Arena_scope(const Arena_scope&) = delete;
    Arena_scope& operator=(const Arena_scope&) = delete;
    // Back to the entry index, then `value` held again.
    void keep_only(mrb_value value) {
        // Dropping the slot of the previous element first lets a loop over a long Array get by
        // with one slot instead of one per element.
        mrb_gc_arena_restore(mrb, index);
        mrb_gc_protect(mrb, value);
    }

private:
    mrb_state* mrb;
    int index;
};

// Texts end at their first NUL byte, both ways.
std::string cut_at_nul(const char* text, size_t length) {
    // The search is bounded by `length`, so the text needs no terminator: "ab", a NUL and "cd"
    // with length 5 give "ab", while "abcd" with length 4 is taken whole.
    const void* nul = std::memchr(text, '\0', length);
    return std::string(text, nul == nullptr ? length : static_cast<const char*>(nul) - text);
}

// The caller has checked that the value is a String: the RSTRING macros read it as one without
// looking at its type.
std::string string_text(mrb_value string) {
    return cut_at_nul(RSTRING_PTR(string), static_cast<size_t>(RSTRING_LEN(string)));
}

std::string symbol_text(mrb_state* mrb, mrb_sym symbol) {
    mrb_int length = 0;
    const char* name = mrb_sym_name_len(mrb, symbol, &length);
    return name == nullptr ? std::string() : cut_at_nul(name, static_cast<size_t>(length));
}

std::string json_text(const Json::Value& json) {
    const char* begin = nullptr;
    const char* end = nullptr;
    // The two pointers show the stored text without a copy, so just the part before a NUL is
    // copied. A value that is no string gives an empty text.
    if (!json.getString(&begin, &end)) return std::string();
    return cut_at_nul(begin, static_cast<size_t>(end - begin));
}

// The walk from script values to JSON. The save-data form raises where the
// plain form gives null.
class To_json {
public:
    To_json(mrb_state* mrb, bool save) : mrb(mrb), save(save) {}

    Json::Value convert(mrb_value value) {
        // mruby gives nil the same type tag as false, so the false case has to ask for nil itself.
        // Objects of other types end in refuse(): null in the plain form, a raise in the save-data
        // form.
        switch (mrb_type(value)) {
            case MRB_TT_INTEGER: return Json::Value(static_cast<Json::Int64>(mrb_integer(value)));
            case MRB_TT_FLOAT: return convert_float(mrb_float(value));
            case MRB_TT_SYMBOL: return Json::Value(prefixed("s:", symbol_text(mrb, mrb_symbol(value))));
            case MRB_TT_STRING: return Json::Value(prefixed("t:", string_text(value)));
            case MRB_TT_TRUE: return Json::Value(true);
            case MRB_TT_FALSE: return mrb_nil_p(value) ? Json::Value() : Json::Value(false);
            case MRB_TT_ARRAY:
            case MRB_TT_HASH: return convert_container(value);
            default: return refuse("type \"" + std::string(mrb_obj_classname(mrb, value)) + "\"");
        }
    }

private:
    // In the save-data form the String "hp" becomes "t:hp" and the Symbol :hp becomes "s:hp"; in
    // the plain form both become "hp" and cannot be told apart later.
    std::string prefixed(const char* prefix, const std::string& text) const { return save ? prefix + text : text; }

    // jsoncpp writes no text that reads back as a non-finite number.
    Json::Value convert_float(mrb_float value) {
        if (save && !std::isfinite(value))
            return refuse(std::string("value \"") + (std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity") +
                          "\"");
        return Json::Value(static_cast<double>(value));
    }

    Json::Value convert_container(mrb_value value) {
        const void* address = mrb_ptr(value);
        // `path` holds the containers that are open right now, outermost first. So only a
        // container inside itself is refused: with a = [1], the value [a, a] converts `a` twice,
        // since the first visit has left the path by then.
        for (const void* outer : path)
            if (outer == address) return refuse("a value that contains itself");
        // The size counts the containers around this one: with a limit of 512, the 512th level
        // sees 511 and passes, the 513th sees 512 and is refused.
        if (path.size() >= static_cast<size_t>(Game_basic_json_utility::depth_limit)) {
            const std::string what = "values nested deeper than " + std::to_string(Game_basic_json_utility::depth_limit);
            // What is cut off below would be lost without a word.
            if (!save) throw Game_basic_mruby_error("cannot convert " + what + " to JSON.");
            return refuse(what);
        }
        path.push_back(address);
        Json::Value result = mrb_array_p(value) ? convert_array(value) : convert_hash(value);
        // A raise skips this, which does no harm: the walker is dropped together with the failed
        // conversion.
        path.pop_back();
        return result;
    }

    // Elements are held while they are converted: a key's to_s may take them out.
    Json::Value convert_array(mrb_value array) {
        Json::Value result(Json::arrayValue);
        Arena_scope arena(mrb);
        // The length is read again on every turn, because a key's to_s further down may shorten
        // the Array while it is walked.
        for (mrb_int i = 0; i < RARRAY_LEN(array); ++i) {
            mrb_value element = mrb_ary_entry(array, i);
            arena.keep_only(element);
            result.append(convert(element));
        }
        return result;
    }

    Json::Value convert_hash(mrb_value hash) {
        Json::Value result(Json::objectValue);
        // This scope holds the two copies for the whole loop; the inner one gives back what a
        // single entry used, so a large Hash does not fill the arena.
        Arena_scope arena(mrb);
        // Copies taken before any script code runs.
        const mrb_value keys = mrb_hash_keys(mrb, hash);
        const mrb_value values = mrb_hash_values(mrb, hash);
        for (mrb_int i = 0; i < RARRAY_LEN(keys) && i < RARRAY_LEN(values); ++i) {
            Arena_scope entry(mrb);
            const std::string name = member_name(mrb_ary_entry(keys, i));
            // Names that come out equal share one member and the later entry wins: in the plain
            // form {1 => "a", "1" => "b"} gives just "1": "b".
            result[name] = convert(mrb_ary_entry(values, i));
        }
        return result;
    }

    std::string member_name(mrb_value key) {
        if (mrb_string_p(key)) return prefixed("t:", string_text(key));
        if (save && mrb_symbol_p(key)) return "s:" + symbol_text(mrb, mrb_symbol(key));
        if (save) raise("key type \"" + std::string(mrb_obj_classname(mrb, key)) + "\"");
        // Script code may run here, and a raise in it passes through the walk. A result that is no
        // String raises TypeError in mrb_ensure_string_type, so string_text() gets a real String.
        const char* method = mrb_respond_to(mrb, key, mrb_intern_lit(mrb, "to_str")) ? "to_str" : "to_s";
        return string_text(mrb_ensure_string_type(mrb, mrb_funcall(mrb, key, method, 0)));
    }

    Json::Value refuse(const std::string& what) {
        // raise() does not return, so the null below belongs to the plain form.
        if (save) raise(what);
        return Json::Value();
    }

    // Logged and raised as the save-data checks are.
    [[noreturn]] void raise(const std::string& what) {
        Game_basic_mruby_bridge::raise(mrb, Game_basic_mruby_error("cannot convert " + what + " to save."));
    }

    mrb_state* mrb;
    bool save;
    std::vector<const void*> path;
};

// The walk from JSON to script values. The save-data form reads the type
// prefixes of strings and member names.
class From_json {
public:
    From_json(mrb_state* mrb, bool save, mrb_value keep) : mrb(mrb), save(save), keep(keep) {}

    mrb_value convert(const Json::Value& json) {
        switch (json.type()) {
            case Json::objectValue: return nested(json, &From_json::convert_object);
            case Json::arrayValue: return nested(json, &From_json::convert_array);
            case Json::intValue: return mrb_int_value(mrb, static_cast<mrb_int>(json.asInt64()));
            case Json::uintValue:
                // An unsigned value up to 9223372036854775807 still fits an Integer. A larger one
                // becomes a Float and may lose its low digits: 18446744073709551615 reads as about
                // 1.8446744073709552e19.
                if (json.isInt64()) return mrb_int_value(mrb, static_cast<mrb_int>(json.asInt64()));
                return mrb_float_value(mrb, static_cast<mrb_float>(json.asUInt64()));
            case Json::realValue: return mrb_float_value(mrb, static_cast<mrb_float>(json.asDouble()));
            case Json::booleanValue: return mrb_bool_value(json.asBool());
            case Json::stringValue: return convert_string(json_text(json));
            default: return mrb_nil_value();
        }
    }

private:
    mrb_value nested(const Json::Value& json, mrb_value (From_json::*convert_container)(const Json::Value&)) {
        // Objects and arrays count alike. A container below the limit becomes nil in its parent
        // while the rest of the tree is still converted; unlike the way to JSON, nothing is
        // thrown.
        if (depth >= Game_basic_json_utility::depth_limit) return mrb_nil_value();
        ++depth;
        mrb_value result = (this->*convert_container)(json);
        --depth;
        return result;
    }

    mrb_value convert_object(const Json::Value& json) {
        Arena_scope arena(mrb);
        // The Hash goes into `keep` before its first member is made, so a collection set off by a
        // child cannot free it, nor can the end of the arena scope.
        mrb_value hash = held(mrb_hash_new_capa(mrb, static_cast<mrb_int>(json.size())));
        for (auto it = json.begin(); it != json.end(); ++it) {
            Arena_scope entry(mrb);
            const std::string name = it.name();
            // The key is made before its value and `keep` holds it meanwhile. Names that differ
            // only after a NUL byte become equal keys, and the later member wins.
            mrb_value key = convert_string(cut_at_nul(name.data(), name.size()));
            mrb_hash_set(mrb, hash, key, convert(*it));
        }
        return hash;
    }

    mrb_value convert_array(const Json::Value& json) {
        Arena_scope arena(mrb);
        mrb_value array = held(mrb_ary_new_capa(mrb, static_cast<mrb_int>(json.size())));
        for (const Json::Value& element : json) {
            Arena_scope entry(mrb);
            mrb_ary_push(mrb, array, convert(element));
        }
        return array;
    }

    // Save data: "t:" a String, "s:" a Symbol, anything else the whole
    // text as a String (the encoding writes no such text, a file may).
    mrb_value convert_string(const std::string& text) {
        // One prefix is taken off and the rest is left alone: "s:hp" gives :hp, "t:s:hp" gives the
        // String "s:hp", "t:" an empty String, and "x:1" stays whole.
        if (save && text.size() >= 2 && text[1] == ':' && (text[0] == 't' || text[0] == 's')) {
            // A Symbol needs no place in `keep`: mruby does not collect symbols.
            if (text[0] == 's') return mrb_symbol_value(mrb_intern(mrb, text.data() + 2, text.size() - 2));
            return held(mrb_str_new(mrb, text.data() + 2, static_cast<mrb_int>(text.size() - 2)));
        }
        return held(mrb_str_new(mrb, text.data(), static_cast<mrb_int>(text.size())));
    }

    mrb_value held(mrb_value value) {
        // Once pushed, the value lives as long as `keep` does, whatever the arena scopes around it
        // restore.
        mrb_ary_push(mrb, keep, value);
        return value;
    }

    mrb_state* mrb;
    bool save;
    mrb_value keep;
    int depth = 0;
};

mrb_value convert_from_json(mrb_state* mrb, const Json::Value& json, mrb_value keep, bool save) {
    // Without the caller's Array the results live in the caller's arena.
    if (!mrb_array_p(keep)) keep = mrb_ary_new(mrb);
    return From_json(mrb, save, keep).convert(json);
}

// A Float toward zero, clamped to the 64-bit range first; NaN gives 0.
int64_t whole_number(mrb_float value) {
    if (std::isnan(value)) return 0;
    // As a double this constant is 2 to the power of 63, the first value that no longer fits;
    // casting it or more would be undefined. In range the cast cuts the fraction: -2.7 gives -2.
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
}

int64_t colour_component(mrb_state* mrb, mrb_value value) {
    if (mrb_float_p(value)) return whole_number(mrb_float(value));
    if (mrb_integer_p(value)) return mrb_integer(value);
    // A missing element arrives as nil and takes this way too. A to_i that gives no number counts
    // as 0.
    const mrb_value converted = mrb_funcall(mrb, value, "to_i", 0);
    if (mrb_integer_p(converted)) return mrb_integer(converted);
    if (mrb_float_p(converted)) return whole_number(mrb_float(converted));
    return 0;
}

}  // namespace

Json::Value Game_basic_mruby_utility::convert_to_json_object_internal(mrb_state* mrb, mrb_value value) {
    // The JSON tree holds no script objects, so the arena can go all the way back here; the
    // conversions from JSON have no such scope, as their result must outlive the call.
    Arena_scope arena(mrb);
    return To_json(mrb, false).convert(value);
}

mrb_value Game_basic_mruby_utility::convert_from_json_object_internal(mrb_state* mrb, const Json::Value& json,
                                                                      mrb_value keep) {
    return convert_from_json(mrb, json, keep, false);
}

Json::Value Game_basic_mruby_utility::convert_to_json_object_symbol_encode_internal(mrb_state* mrb,
                                                                                    mrb_value value) {
    Arena_scope arena(mrb);
    return To_json(mrb, true).convert(value);
}

mrb_value Game_basic_mruby_utility::convert_from_json_object_symbol_decode_internal(mrb_state* mrb,
                                                                                    const Json::Value& json,
                                                                                    mrb_value keep) {
    return convert_from_json(mrb, json, keep, true);
}

std::string Game_basic_mruby_utility::get_local_path(int id, std::string root, std::string kind) {
    // Division truncates toward zero: -5 lies in the bucket 0.
    const int bucket = id / 10000 * 10000;
    // With root "cache" and kind "image", id 23456 gives "cache/image20000/image23456".
    return root + "/" + kind + std::to_string(bucket) + "/" + kind + std::to_string(id);
}

void Game_basic_mruby_utility::get_project_id(mrb_state* mrb, int& id, std::string& name) {
    if (mrb == nullptr || mrb->c == nullptr) return;
    const char* file_name = nullptr;
    // From the method's own frame down to the context's base frame.
    for (ptrdiff_t frame = mrb->c->ci - mrb->c->cibase; frame >= 0; --frame) {
        const RProc* proc = mrb->c->cibase[frame].proc;
        // Methods written in C have no file name, so the method that asked is passed over and the
        // script code that called it is found.
        if (proc == nullptr || MRB_PROC_CFUNC_P(proc)) continue;
        file_name = mrb_debug_get_filename(mrb, proc->body.irep, 0);
        // The search ends at the innermost compiled code even when that has no file name; outer
        // frames are not asked instead.
        break;
    }
    if (file_name == nullptr) return;
    // "7 42 :main" reads 7, then sets `id` to 42; "0 demo :main" sets `name` to "demo". A project
    // name ends at its first white space.
    std::istringstream in(file_name);
    long long first = 0;
    if (!(in >> first)) return;
    if (first != 0) {
        int project = 0;
        in >> project;  // not a number: 0
        id = project;
        return;
    }
    std::string project_name;
    if (in >> project_name) name = project_name;
}

uint32_t Game_basic_mruby_utility::mrb_value_to_color(mrb_state* mrb, mrb_value value) {
    if (!mrb_array_p(value))
        Game_basic_mruby_bridge::raise(mrb, Game_basic_mruby_error(std::string("a colour is an Array of numbers, not ") +
                                                                   mrb_obj_classname(mrb, value) + "."));
    const int arena = mrb_gc_arena_save(mrb);
    uint32_t colour = 0;
    // Going down from 3 shifts element 0 into the lowest byte: [255, 128, 0, 255] gives
    // 0xff0080ff.
    for (mrb_int index = 3; index >= 0; --index) {
        const uint64_t component = static_cast<uint64_t>(colour_component(mrb, mrb_ary_entry(value, index)));
        // The mask wraps instead of clamping: 256 gives 0 and -1 gives 255.
        colour = (colour << 8) | static_cast<uint32_t>(component & 0xffu);
        mrb_gc_arena_restore(mrb, arena);
    }
    return colour;
}

}  // namespace zlt::game_basic
