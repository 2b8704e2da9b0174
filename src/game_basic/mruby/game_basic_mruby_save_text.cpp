#include "game_basic/mruby/game_basic_mruby_save_text.h"

#include <json/json.h>
#include <mruby/array.h>
#include <mruby/hash.h>
#include <mruby/string.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <sstream>
#include <utility>
#include <vector>

#include "game_basic/game_basic_json_utility.h"
#include "game_basic/mruby/game_basic_mruby_bridge.h"

namespace zlt::game_basic {

namespace {

constexpr int depth_limit = Game_basic_json_utility::depth_limit;
// The interpreter refuses longer Symbols.
constexpr size_t symbol_limit = 0xFFFF;

// Texts end at their first NUL byte, both ways.
size_t cut_at_nul(const char* text, size_t length) {
    const void* nul = length == 0 ? nullptr : std::memchr(text, '\0', length);
    return nul == nullptr ? length : static_cast<size_t>(static_cast<const char*>(nul) - text);
}

// ---- writing ----

// What stands for a byte inside a JSON string where the writer does not
// write it as it is: its length in `escape`, or 0.
size_t escape_of(unsigned char c, char* escape) {
    char letter = 0;
    switch (c) {
        case '"': letter = '"'; break;
        case '\\': letter = '\\'; break;
        case '\b': letter = 'b'; break;
        case '\f': letter = 'f'; break;
        case '\n': letter = 'n'; break;
        case '\r': letter = 'r'; break;
        case '\t': letter = 't'; break;
        default:
            if (c >= 0x20) return 0;
            std::snprintf(escape, 8, "\\u%04x", c);
            return 6;
    }
    escape[0] = '\\';
    escape[1] = letter;
    return 2;
}

// A Hash member, named by `kind` ("s" or "t"), ":" and the text.
struct Member {
    char kind = 't';
    const char* text = nullptr;
    size_t length = 0;
    // A Symbol's name, kept here so that nothing can move it.
    std::string owned;
    mrb_value value;
    // Its bytes in the text, name and colon included, once counted.
    uint64_t size = 0;
};

int compare_names(const Member& a, const Member& b) {
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    const size_t common = std::min(a.length, b.length);
    const int order = common == 0 ? 0 : std::memcmp(a.text, b.text, common);
    if (order != 0) return order;
    return a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
}

// The members as a JSON object holds them: by name, the last one of equal
// names (texts equal up to a NUL byte) standing for all.
std::vector<const Member*> in_name_order(const std::vector<Member>& members) {
    std::vector<const Member*> order;
    order.reserve(members.size());
    for (const Member& member : members) order.push_back(&member);
    std::stable_sort(order.begin(), order.end(),
                     [](const Member* a, const Member* b) { return compare_names(*a, *b) < 0; });
    std::vector<const Member*> kept;
    kept.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        if (i + 1 == order.size() || compare_names(*order[i], *order[i + 1]) != 0) kept.push_back(order[i]);
    return kept;
}

int collect_entry(mrb_state*, mrb_value key, mrb_value value, void* entries) {
    static_cast<std::vector<std::pair<mrb_value, mrb_value>>*>(entries)->emplace_back(key, value);
    return 0;
}

// The walk from a script value to its text. Without an output it counts
// the bytes and checks every part, in the order the tree conversion meets
// them, so that a refusal names the same part; with one it writes what was
// counted. No script code runs and nothing is made in the interpreter
// meanwhile, so both walks see the same value.
class Writer {
public:
    Writer(mrb_state* mrb, std::string* out) : mrb(mrb), out(out) {}

    uint64_t size() const { return counted; }

    void value(mrb_value value) {
        switch (mrb_type(value)) {
            case MRB_TT_INTEGER: return integer(mrb_integer(value));
            case MRB_TT_FLOAT: return real(mrb_float(value));
            case MRB_TT_SYMBOL: {
                mrb_int length = 0;
                const char* name = mrb_sym_name_len(mrb, mrb_symbol(value), &length);
                return quoted('s', name, name == nullptr ? 0 : static_cast<size_t>(length));
            }
            case MRB_TT_STRING: return quoted('t', RSTRING_PTR(value), static_cast<size_t>(RSTRING_LEN(value)));
            case MRB_TT_TRUE: return put("true", 4);
            case MRB_TT_FALSE: return mrb_nil_p(value) ? put("null", 4) : put("false", 5);
            case MRB_TT_ARRAY:
            case MRB_TT_HASH: return container(value);
            default: refuse("type \"" + std::string(mrb_obj_classname(mrb, value)) + "\"");
        }
    }

private:
    void put(const char* bytes, size_t count) {
        counted += count;
        if (out != nullptr) out->append(bytes, count);
    }

    void integer(mrb_int number) {
        char digits[24];
        const char* end = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(number)).ptr;
        put(digits, static_cast<size_t>(end - digits));
    }

    // The writer's own formatting; it writes no text that reads back as a
    // number that is not finite.
    void real(mrb_float number) {
        if (!std::isfinite(number))
            refuse(std::string("value \"") + (std::isnan(number) ? "NaN" : number > 0 ? "Infinity" : "-Infinity") +
                   "\"");
        const std::string text = Json::valueToString(static_cast<double>(number));
        put(text.data(), text.size());
    }

    void quoted(char kind, const char* text, size_t length) {
        length = cut_at_nul(text, length);
        const char head[] = {'"', kind, ':'};
        put(head, sizeof head);
        size_t plain = 0;
        for (size_t at = 0; at < length; ++at) {
            char escape[8];
            const size_t escaped = escape_of(static_cast<unsigned char>(text[at]), escape);
            if (escaped == 0) continue;
            put(text + plain, at - plain);
            put(escape, escaped);
            plain = at + 1;
        }
        put(text + plain, length - plain);
        put("\"", 1);
    }

    void container(mrb_value value) {
        const void* address = mrb_ptr(value);
        for (const void* outer : path)
            if (outer == address) refuse("a value that contains itself");
        if (path.size() >= static_cast<size_t>(depth_limit))
            refuse("values nested deeper than " + std::to_string(depth_limit));
        path.push_back(address);
        if (mrb_array_p(value))
            array(value);
        else
            hash(value);
        path.pop_back();
    }

    void array(mrb_value array) {
        put("[", 1);
        for (mrb_int i = 0; i < RARRAY_LEN(array); ++i) {
            if (i > 0) put(",", 1);
            value(mrb_ary_entry(array, i));
        }
        put("]", 1);
    }

    void hash(mrb_value hash) {
        std::vector<std::pair<mrb_value, mrb_value>> entries;
        mrb_hash_foreach(mrb, mrb_hash_ptr(hash), collect_entry, &entries);
        std::vector<Member> members(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            name(members[i], entries[i].first);
            members[i].value = entries[i].second;
            if (out != nullptr) continue;
            // Counted in the Hash's order, for all of them: a member that a
            // later one of the same name replaces must be encodable too.
            const uint64_t before = counted;
            member(members[i]);
            members[i].size = counted - before;
            counted = before;
        }
        put("{", 1);
        bool first = true;
        for (const Member* kept : in_name_order(members)) {
            if (!first) put(",", 1);
            first = false;
            if (out == nullptr)
                counted += kept->size;
            else
                member(*kept);
        }
        put("}", 1);
    }

    void name(Member& member, mrb_value key) {
        if (mrb_string_p(key)) {
            member.kind = 't';
            member.text = RSTRING_PTR(key);
            member.length = cut_at_nul(member.text, static_cast<size_t>(RSTRING_LEN(key)));
            return;
        }
        if (!mrb_symbol_p(key)) refuse("key type \"" + std::string(mrb_obj_classname(mrb, key)) + "\"");
        mrb_int length = 0;
        const char* text = mrb_sym_name_len(mrb, mrb_symbol(key), &length);
        if (text != nullptr) member.owned.assign(text, cut_at_nul(text, static_cast<size_t>(length)));
        member.kind = 's';
        member.text = member.owned.data();
        member.length = member.owned.size();
    }

    void member(const Member& member) {
        quoted(member.kind, member.text, member.length);
        put(":", 1);
        value(member.value);
    }

    // Logged and raised as the save-data checks are.
    [[noreturn]] void refuse(const std::string& what) {
        Game_basic_mruby_bridge::raise(mrb, Game_basic_mruby_error("cannot convert " + what + " to save."));
    }

    mrb_state* mrb;
    std::string* out;
    uint64_t counted = 0;
    std::vector<const void*> path;
};

// ---- reading ----

// Bytes of a code point, as the reader encodes it.
size_t utf8_of(unsigned code, char* bytes) {
    if (code <= 0x7F) {
        bytes[0] = static_cast<char>(code);
        return 1;
    }
    if (code <= 0x7FF) {
        bytes[0] = static_cast<char>(0xC0 | (0x1F & (code >> 6)));
        bytes[1] = static_cast<char>(0x80 | (0x3F & code));
        return 2;
    }
    if (code <= 0xFFFF) {
        bytes[0] = static_cast<char>(0xE0 | (0xF & (code >> 12)));
        bytes[1] = static_cast<char>(0x80 | (0x3F & (code >> 6)));
        bytes[2] = static_cast<char>(0x80 | (0x3F & code));
        return 3;
    }
    bytes[0] = static_cast<char>(0xF0 | (0x7 & (code >> 18)));
    bytes[1] = static_cast<char>(0x80 | (0x3F & (code >> 12)));
    bytes[2] = static_cast<char>(0x80 | (0x3F & (code >> 6)));
    bytes[3] = static_cast<char>(0x80 | (0x3F & code));
    return 4;
}

// Four hexadecimal digits.
bool hex4(const char*& at, const char* end, unsigned& code) {
    if (end - at < 4) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *at++;
        code *= 16;
        if (c >= '0' && c <= '9')
            code += static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            code += static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            code += static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
    }
    return true;
}

// After "\u": a code point; a first half of a surrogate pair takes the
// next "\u" as its second, whatever it holds, as the reader does.
bool code_point(const char*& at, const char* end, unsigned& code) {
    if (!hex4(at, end, code)) return false;
    if (code < 0xD800 || code > 0xDBFF) return true;
    unsigned second = 0;
    if (end - at < 6 || at[0] != '\\' || at[1] != 'u') return false;
    at += 2;
    if (!hex4(at, end, second)) return false;
    code = 0x10000 + ((code & 0x3FF) << 10) + (second & 0x3FF);
    return true;
}

// Hands `put` the bytes that the inside of a JSON string stands for, piece
// by piece; false at an escape the reader refuses.
template <class Put>
bool unescape(const char* at, const char* end, Put&& put) {
    const char* plain = at;
    while (at != end) {
        if (*at != '\\') {
            ++at;
            continue;
        }
        put(plain, static_cast<size_t>(at - plain));
        if (++at == end) return false;
        char bytes[4];
        size_t count = 1;
        switch (*at++) {
            case '"': bytes[0] = '"'; break;
            case '/': bytes[0] = '/'; break;
            case '\\': bytes[0] = '\\'; break;
            case 'b': bytes[0] = '\b'; break;
            case 'f': bytes[0] = '\f'; break;
            case 'n': bytes[0] = '\n'; break;
            case 'r': bytes[0] = '\r'; break;
            case 't': bytes[0] = '\t'; break;
            case 'u': {
                unsigned code = 0;
                if (!code_point(at, end, code)) return false;
                count = utf8_of(code, bytes);
                break;
            }
            default: return false;
        }
        put(bytes, count);
        plain = at;
    }
    put(plain, static_cast<size_t>(at - plain));
    return true;
}

enum class Token_type {
    object_begin,
    object_end,
    array_begin,
    array_end,
    string,
    number,
    true_value,
    false_value,
    null_value,
    array_separator,
    member_separator,
    comment,
    end_of_text,
    error,
};

struct Token {
    Token_type type = Token_type::error;
    const char* start = nullptr;
    const char* end = nullptr;
    // A string with a backslash in it.
    bool escaped = false;
};

// The walk from a save file's text to a script value: jsoncpp's reader with
// the guarded parse's settings (comments, any value at the root, nothing
// after it), token for token, quirks and all, so that every file reads as
// it did. Values are made as they are read; each lives in the arena until
// its container holds it, and an object's members wait in an Array of
// their own until they go into the Hash in name order, as the tree held them.
class Reader {
public:
    Reader(mrb_state* mrb, const char* begin, const char* end) : mrb(mrb), at(begin), end(end) {}

    bool document(mrb_value& out) {
        if (end - at >= 3 && std::memcmp(at, "\xEF\xBB\xBF", 3) == 0) at += 3;
        if (!value(out, 0)) return false;
        Token last;
        next_skipping_comments(last);
        return last.type == Token_type::end_of_text;
    }

private:
    char next_char() { return at == end ? '\0' : *at++; }

    void skip_spaces() {
        while (at != end && (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n')) ++at;
    }

    bool match(const char* rest, size_t length) {
        if (static_cast<size_t>(end - at) < length || std::memcmp(at, rest, length) != 0) return false;
        at += length;
        return true;
    }

    bool next(Token& token) {
        skip_spaces();
        token.start = at;
        token.escaped = false;
        bool ok = true;
        const char c = next_char();
        switch (c) {
            case '{': token.type = Token_type::object_begin; break;
            case '}': token.type = Token_type::object_end; break;
            case '[': token.type = Token_type::array_begin; break;
            case ']': token.type = Token_type::array_end; break;
            case ',': token.type = Token_type::array_separator; break;
            case ':': token.type = Token_type::member_separator; break;
            case '"':
                token.type = Token_type::string;
                ok = string_end(token);
                break;
            case '/':
                token.type = Token_type::comment;
                ok = comment();
                break;
            case '-':
            case '+':
                token.type = Token_type::number;
                ok = number_end(true);
                break;
            case 't':
                token.type = Token_type::true_value;
                ok = match("rue", 3);
                break;
            case 'f':
                token.type = Token_type::false_value;
                ok = match("alse", 4);
                break;
            case 'n':
                token.type = Token_type::null_value;
                ok = match("ull", 3);
                break;
            case '\0': token.type = Token_type::end_of_text; break;
            default:
                if (c >= '0' && c <= '9') {
                    token.type = Token_type::number;
                    number_end(false);
                } else {
                    ok = false;
                }
        }
        if (!ok) token.type = Token_type::error;
        token.end = at;
        return ok;
    }

    bool next_skipping_comments(Token& token) {
        bool ok = next(token);
        while (ok && token.type == Token_type::comment) ok = next(token);
        return ok;
    }

    // Up to the closing quote; a backslash takes the byte after it along.
    bool string_end(Token& token) {
        for (;;) {
            while (at != end && *at != '"' && *at != '\\') ++at;
            if (at == end) return false;
            if (*at++ == '"') return true;
            token.escaped = true;
            if (at == end) return false;
            ++at;
        }
    }

    // The reader's own: "/*/" ends where it began, a line comment at its
    // line end or the text's.
    bool comment() {
        const char c = next_char();
        if (c == '*') {
            while (end - at > 1) {
                const char d = *at++;
                if (d == '*' && *at == '/') break;
            }
            return next_char() == '/';
        }
        if (c != '/') return false;
        while (at != end) {
            const char d = *at++;
            if (d == '\n') break;
            if (d == '\r') {
                if (at != end && *at == '\n') ++at;
                break;
            }
        }
        return true;
    }

    // Digits, a fraction and an exponent, each maybe empty; after a sign,
    // "I" (an infinity) is refused.
    bool number_end(bool after_sign) {
        const char* p = at;
        if (after_sign && p != end && *p == 'I') {
            at = p + 1;
            return false;
        }
        char c = '0';
        auto step = [this, &p] { return (at = p) < end ? *p++ : '\0'; };
        while (c >= '0' && c <= '9') c = step();
        if (c == '.') {
            c = step();
            while (c >= '0' && c <= '9') c = step();
        }
        if (c == 'e' || c == 'E') {
            c = step();
            if (c == '+' || c == '-') c = step();
            while (c >= '0' && c <= '9') c = step();
        }
        return true;
    }

    bool value(mrb_value& out, int depth) {
        Token token;
        next_skipping_comments(token);
        switch (token.type) {
            case Token_type::object_begin: return depth < depth_limit && object(out, depth + 1);
            case Token_type::array_begin: return depth < depth_limit && array(out, depth + 1);
            case Token_type::number: return number(token, out);
            case Token_type::string: return string_value(token, out);
            case Token_type::true_value: out = mrb_true_value(); return true;
            case Token_type::false_value: out = mrb_false_value(); return true;
            case Token_type::null_value: out = mrb_nil_value(); return true;
            default: return false;
        }
    }

    bool array(mrb_value& out, int depth) {
        out = mrb_ary_new(mrb);
        for (bool first = true;; first = false) {
            skip_spaces();
            if (first && at != end && *at == ']') {
                ++at;
                return true;
            }
            const int arena = mrb_gc_arena_save(mrb);
            mrb_value element = mrb_nil_value();
            if (!value(element, depth)) return false;
            mrb_ary_push(mrb, out, element);
            mrb_gc_arena_restore(mrb, arena);
            Token token;
            if (!next_skipping_comments(token) ||
                (token.type != Token_type::array_separator && token.type != Token_type::array_end))
                return false;
            if (token.type == Token_type::array_end) return true;
        }
    }

    bool object(mrb_value& out, int depth) {
        // Name, value, name, value, ... in the text's order.
        const mrb_value members = mrb_ary_new(mrb);
        std::vector<std::string> names;
        // The reader closes an object early after a member named "" (and
        // at once): "{"":1,}" reads.
        bool last_name_empty = true;
        for (;;) {
            Token name;
            if (!next_skipping_comments(name)) return false;
            if (name.type == Token_type::object_end && last_name_empty) break;
            if (name.type != Token_type::string) return false;
            std::string text;
            if (!decoded(name, text) || text.size() >= (size_t(1) << 30)) return false;
            Token colon;
            if (!next(colon) || colon.type != Token_type::member_separator) return false;
            const int arena = mrb_gc_arena_save(mrb);
            mrb_value key = mrb_nil_value();
            mrb_value member = mrb_nil_value();
            if (!text_value(text.data(), text.size(), key)) return false;
            mrb_ary_push(mrb, members, key);
            if (!value(member, depth)) return false;
            mrb_ary_push(mrb, members, member);
            mrb_gc_arena_restore(mrb, arena);
            last_name_empty = text.empty();
            names.push_back(std::move(text));
            Token comma;
            if (!next_skipping_comments(comma) ||
                (comma.type != Token_type::object_end && comma.type != Token_type::array_separator))
                return false;
            if (comma.type == Token_type::object_end) break;
        }
        out = in_name_order(members, names);
        return true;
    }

    // By name, the last of equal names taking the place.
    mrb_value in_name_order(mrb_value members, const std::vector<std::string>& names) {
        std::vector<size_t> order(names.size());
        std::iota(order.begin(), order.end(), size_t(0));
        if (!std::is_sorted(order.begin(), order.end(), [&names](size_t a, size_t b) { return names[a] < names[b]; }))
            std::stable_sort(order.begin(), order.end(), [&names](size_t a, size_t b) { return names[a] < names[b]; });
        mrb_value hash = mrb_hash_new_capa(mrb, static_cast<mrb_int>(order.size()));
        for (size_t i = 0; i < order.size(); ++i) {
            if (i + 1 < order.size() && names[order[i]] == names[order[i + 1]]) continue;
            const mrb_int at_member = static_cast<mrb_int>(2 * order[i]);
            mrb_hash_set(mrb, hash, mrb_ary_entry(members, at_member), mrb_ary_entry(members, at_member + 1));
        }
        return hash;
    }

    bool decoded(const Token& token, std::string& text) {
        const char* begin = token.start + 1;
        const char* finish = token.end - 1;
        if (!token.escaped) {
            text.assign(begin, finish);
            return true;
        }
        text.reserve(static_cast<size_t>(finish - begin));
        return unescape(begin, finish, [&text](const char* bytes, size_t count) { text.append(bytes, count); });
    }

    // "t:" a String, "s:" a Symbol, anything else a String of the whole text.
    bool text_value(const char* text, size_t length, mrb_value& out) {
        length = cut_at_nul(text, length);
        const bool prefixed = length >= 2 && text[1] == ':';
        if (prefixed && text[0] == 's') {
            if (length - 2 >= symbol_limit) return false;
            out = mrb_symbol_value(mrb_intern(mrb, text + 2, length - 2));
            return true;
        }
        const size_t skip = prefixed && text[0] == 't' ? 2 : 0;
        out = mrb_str_new(mrb, text + skip, static_cast<mrb_int>(length - skip));
        return true;
    }

    // A String made at its size at once from the text's bytes, without a
    // copy between.
    bool string_value(const Token& token, mrb_value& out) {
        const char* begin = token.start + 1;
        const char* finish = token.end - 1;
        if (!token.escaped) return text_value(begin, static_cast<size_t>(finish - begin), out);
        size_t length = 0;
        size_t nul = std::string::npos;
        char head[2] = {0, 0};
        const bool valid = unescape(begin, finish, [&](const char* bytes, size_t count) {
            for (size_t i = 0; i < count && length + i < 2; ++i) head[length + i] = bytes[i];
            const void* zero = count == 0 || nul != std::string::npos ? nullptr : std::memchr(bytes, '\0', count);
            if (zero != nullptr) nul = length + static_cast<size_t>(static_cast<const char*>(zero) - bytes);
            length += count;
        });
        if (!valid) return false;
        if (nul != std::string::npos) length = nul;
        const bool prefixed = length >= 2 && head[1] == ':';
        if (prefixed && head[0] == 's') {
            std::string text;
            return decoded(token, text) && text_value(text.data(), text.size(), out);
        }
        const size_t skip = prefixed && head[0] == 't' ? 2 : 0;
        out = mrb_str_new(mrb, nullptr, static_cast<mrb_int>(length - skip));
        char* into = RSTRING_PTR(out);
        size_t position = 0;
        unescape(begin, finish, [&](const char* bytes, size_t count) {
            const size_t from = std::max(position, skip);
            const size_t to = std::min(position + count, length);
            if (from < to) std::memcpy(into + (from - skip), bytes + (from - position), to - from);
            position += count;
        });
        return true;
    }

    // The reader's integers: within 64 bits signed an Integer, an unsigned
    // 64-bit one a Float; anything else goes by the stream's reading.
    bool number(const Token& token, mrb_value& out) {
        const char* current = token.start;
        const bool negative = *current == '-';
        if (negative) ++current;
        const uint64_t largest = negative ? uint64_t(INT64_MAX) + 1 : UINT64_MAX;
        const uint64_t threshold = largest / 10;
        const unsigned last_digit = static_cast<unsigned>(largest % 10);
        uint64_t value = 0;
        while (current < token.end) {
            const char c = *current++;
            if (c < '0' || c > '9') return real(token, out);
            const unsigned digit = static_cast<unsigned>(c - '0');
            if (value >= threshold && (value > threshold || current != token.end || digit > last_digit))
                return real(token, out);
            value = value * 10 + digit;
        }
        if (negative)
            out = mrb_int_value(mrb, -static_cast<mrb_int>(value / 10) * 10 - static_cast<mrb_int>(value % 10));
        else if (value <= uint64_t(INT64_MAX))
            out = mrb_int_value(mrb, static_cast<mrb_int>(value));
        else
            out = mrb_float_value(mrb, static_cast<mrb_float>(value));
        return true;
    }

    // As the reader reads a real: through a stream (so "+1" is 1.0, and a
    // number past the double range does not read).
    bool real(const Token& token, mrb_value& out) {
        stream.str(std::string(token.start, token.end));
        stream.clear();
        double value = 0;
        if (!(stream >> value)) return false;
        out = mrb_float_value(mrb, value);
        return true;
    }

    mrb_state* mrb;
    const char* at;
    const char* end;
    std::istringstream stream;
};

}  // namespace

bool Game_basic_mruby_save_text::encode(mrb_state* mrb, mrb_value value, uint64_t limit, std::string& out,
                                        uint64_t& size) {
    out.clear();
    Writer counter(mrb, nullptr);
    counter.value(value);
    size = counter.size() + 1;
    if (size > limit) return false;
    std::string text;
    text.reserve(size);
    Writer writer(mrb, &text);
    writer.value(value);
    text += '\n';
    out.swap(text);
    return true;
}

bool Game_basic_mruby_save_text::decode(mrb_state* mrb, const char* text, size_t size, mrb_value& out) {
    const int arena = mrb_gc_arena_save(mrb);
    mrb_value value = mrb_nil_value();
    const bool read = Reader(mrb, text, text + size).document(value);
    mrb_gc_arena_restore(mrb, arena);
    out = read ? value : mrb_nil_value();
    if (read) mrb_gc_protect(mrb, out);
    return read;
}

}  // namespace zlt::game_basic
