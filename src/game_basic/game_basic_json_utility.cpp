#include "game_basic/game_basic_json_utility.h"

#include <exception>
#include <memory>

namespace zlt::game_basic {

namespace {

// What jsoncpp's default Reader accepts (comments, any root value), plus
// nothing after the value; its own depth check stays as a second guard.
// Builders are made per call: one kept in a static would hold its settings
// on the heap past the allocation summary.
void set_reader_settings(Json::CharReaderBuilder& builder) {
    builder["collectComments"] = false;
    builder["allowComments"] = true;
    builder["allowTrailingCommas"] = false;
    builder["strictRoot"] = false;
    builder["allowDroppedNullPlaceholders"] = false;
    builder["allowNumericKeys"] = false;
    builder["allowSingleQuotes"] = false;
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = false;
    builder["allowSpecialFloats"] = false;
    builder["stackLimit"] = Game_basic_json_utility::depth_limit + 8;
}

void set_writer_settings(Json::StreamWriterBuilder& builder) {
    builder["indentation"] = "";
    builder["commentStyle"] = "None";
    builder["emitUTF8"] = true;
    builder["precision"] = 17;
    builder["precisionType"] = "significant";
}

void set_error(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
}

}  // namespace

bool Game_basic_json_utility::parse(const std::string& text, Json::Value& out, std::string* error) {
    if (nesting_depth(text) > depth_limit) {
        set_error(error, "JSON nested deeper than " + std::to_string(depth_limit) + " levels");
        return false;
    }
    try {
        Json::CharReaderBuilder builder;
        set_reader_settings(builder);
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value read;
        std::string errors;
        // On failure jsoncpp keeps what it read up to the error: dropped.
        if (!reader->parse(text.data(), text.data() + text.size(), &read, &errors)) {
            set_error(error, errors);
            return false;
        }
        out.swap(read);
        return true;
    } catch (const std::exception& failure) {
        set_error(error, failure.what());
    } catch (...) {
        set_error(error, "JSON reader failure");
    }
    return false;
}

std::string Game_basic_json_utility::write(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    set_writer_settings(builder);
    return Json::writeString(builder, value);
}

int Game_basic_json_utility::nesting_depth(const std::string& text) {
    int depth = 0;
    int deepest = 0;
    const size_t size = text.size();
    for (size_t i = 0; i < size && deepest <= depth_limit; ++i) {
        const char c = text[i];
        if (c == '"') {
            // A string: up to its unescaped closing quote.
            for (++i; i < size && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '/' && i + 1 < size && text[i + 1] == '/') {
            while (i < size && text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < size && text[i + 1] == '*') {
            for (i += 2; i + 1 < size && !(text[i] == '*' && text[i + 1] == '/');) ++i;
            ++i;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace zlt::game_basic
