/*
 * Reads the bounds a configuration sets and checks them against a table whose rows tie a key to
 * one field of Limits by member pointer. read starts from the defaults and overwrites a field only
 * when its value passes in_range, so one bad entry does not affect the others. An entry that fails
 * is logged with its place, the value as given, what the row accepts and the default that stays.
 */
#include "game_escape/game_escape_limits.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "game_basic/game_basic_json_utility.h"
#include "game_escape/game_escape_settings.h"
#include "system/logger.h"

namespace zlt::game_escape {

using system::Limits;
using system::Log_type;
using system::Logger;

namespace {

// Whole numbers up to 2^53 are exact in a double, and far past any bound.
const double largest_whole = 9007199254740992.0;

std::string place(const std::string& key) {
    return std::string(Game_escape_settings::file_name) + " limits." + key;
}

std::string text_of(const Game_escape_limits::Row& row, double number) {
    // Whole bounds print in full, as %g would turn 16777216 into 1.67772e+07.
    if (row.whole != nullptr) return std::to_string(static_cast<uint64_t>(number));
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    return text;
}

// The value as given, short: a file may hold anything there.
std::string given(const Json::Value& value) {
    if (value.isNumeric()) {
        // The shortest of the two that reads back as the number.
        const double number = value.asDouble();
        char text[32];
        std::snprintf(text, sizeof text, "%.15g", number);
        // 0.1 reads back from 15 digits and stays "0.1"; the double 0.30000000000000004 does not,
        // and needs 17.
        if (std::strtod(text, nullptr) != number) std::snprintf(text, sizeof text, "%.17g", number);
        return text;
    }
    const std::string text = game_basic::Game_basic_json_utility::write(value);
    // A text of 41 bytes or more becomes its first 37 bytes and three dots, 40 in all.
    return text.size() <= 40 ? text : text.substr(0, 37) + "...";
}

// number is written only when value is numeric, and is fit for use only when the result is true.
bool in_range(const Game_escape_limits::Row& row, const Json::Value& value, double& number) {
    if (!value.isNumeric()) return false;
    number = value.asDouble();
    // Written as a negated test so that NaN, which compares false with both ends, is turned away.
    if (!(number >= row.floor && number <= row.upper)) return false;
    // Whole rows refuse a fraction: 65536.5 may lie in range, but its floor is 65536.
    return row.whole == nullptr || std::floor(number) == number;
}

}  // namespace

// The table is static, so the Row pointer that read keeps outlives its search loop. A row must set
// exactly one of the two member pointers, because the code tests whole and otherwise uses seconds.
const std::vector<Game_escape_limits::Row>& Game_escape_limits::rows() {
    using V = Limits;
    // The floors: what the start menu needs, with room (its interpreter and
    // the textures of its texts, its thumbnails, the list of recent
    // projects it saves, a log that holds a cut line whole, a frame on a
    // loaded machine).
    static const std::vector<Row> table = {
        {"script_memory_bytes", &V::script_memory_bytes, nullptr, 16777216, largest_whole},
        {"script_frame_seconds", nullptr, &V::script_frame_seconds, 1, 86400},
        {"log_file_bytes", &V::log_file_bytes, nullptr, 65536, largest_whole},
        {"image_pixels", &V::image_pixels, nullptr, 65536, largest_whole},
        {"save_value_bytes", &V::save_value_bytes, nullptr, 65536, largest_whole},
        {"description_bytes", &V::description_bytes, nullptr, 65536, largest_whole},
        {"description_codes", &V::description_codes, nullptr, 64, largest_whole},
        {"description_materials", &V::description_materials, nullptr, 64, largest_whole},
        {"code_bytes", &V::code_bytes, nullptr, 65536, largest_whole},
    };
    return table;
}

std::string Game_escape_limits::accepted(const Row& row) {
    return std::string(row.whole != nullptr ? "a whole number" : "a number of seconds") + " from " +
           text_of(row, row.floor) + " to " + text_of(row, row.upper);
}

Limits Game_escape_limits::read(const Json::Value& limits) {
    Limits values;
    if (limits.isNull()) return values;
    // getMemberNames below needs an object, so any other type ends here with the defaults.
    if (!limits.isObject()) {
        Logger::log(Log_type::Error,
                    std::string(Game_escape_settings::file_name) + " limits must be an object; the defaults hold.");
        return values;
    }
    const Limits defaults;
    for (const std::string& key : limits.getMemberNames()) {
        const Row* found = nullptr;
        for (const Row& row : rows())
            if (key == row.key) found = &row;
        if (found == nullptr) {
            Logger::log(Log_type::Warn, place(key) + " is no limit; ignored.");
            continue;
        }
        const Row& row = *found;
        const double fallback =
            row.whole != nullptr ? static_cast<double>(defaults.*row.whole) : defaults.*row.seconds;
        double number = 0;
        if (!in_range(row, limits[key], number)) {
            Logger::log(Log_type::Error, place(key) + " " + given(limits[key]) + " must be " + accepted(row) +
                                             "; the default " + text_of(row, fallback) + " holds.");
            continue;
        }
        // The cast loses nothing, since in_range admits only whole numbers up to 2^53 here.
        if (row.whole != nullptr)
            values.*row.whole = static_cast<uint64_t>(number);
        else
            values.*row.seconds = number;
    }
    return values;
}

}  // namespace zlt::game_escape
