#include "game_escape/game_escape_limits.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "game_escape/sub_scene/game_escape_project_json.h"
#include "system/logger.h"
#include "system/resource_reader.h"

namespace zlt::game_escape {

using system::Limits;
using system::Log_type;
using system::Logger;

namespace {

const char* const conf_path = "conf/conf.json";

std::string place(const std::string& key) { return std::string(conf_path) + " limits." + key; }

// Whole numbers up to 2^53 are exact in a double, and far past any bound.
bool read_whole(const Json::Value& value, uint64_t& out) {
    if (!value.isNumeric()) return false;
    const double number = value.asDouble();
    if (!(number >= 1) || number > 9007199254740992.0 || std::floor(number) != number) return false;
    out = static_cast<uint64_t>(number);
    return true;
}

bool read_seconds(const Json::Value& value, double& out) {
    if (!value.isNumeric()) return false;
    const double number = value.asDouble();
    if (!(number > 0) || !std::isfinite(number)) return false;
    out = number;
    return true;
}

std::string text_of(double number) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    return text;
}

void refuse(const std::string& key, const std::string& kind, const std::string& fallback) {
    Logger::log(Log_type::Error, place(key) + " must be " + kind + "; the default " + fallback + " holds.");
}

}  // namespace

Limits::Values Game_escape_limits::read(const std::string& conf_text) {
    Limits::Values values;
    Json::Value conf;
    if (!Game_escape_project_json::parse(conf_text, conf) || !conf.isObject() || !conf.isMember("limits"))
        return values;
    const Json::Value& limits = conf["limits"];
    if (!limits.isObject()) {
        Logger::log(Log_type::Error, std::string(conf_path) + " limits must be an object; the defaults hold.");
        return values;
    }
    const Limits::Values defaults;
    struct Whole {
        const char* key;
        uint64_t Limits::Values::*field;
    };
    const Whole wholes[] = {{"script_memory_bytes", &Limits::Values::script_memory_bytes},
                            {"log_file_bytes", &Limits::Values::log_file_bytes},
                            {"image_pixels", &Limits::Values::image_pixels},
                            {"save_value_bytes", &Limits::Values::save_value_bytes},
                            {"description_bytes", &Limits::Values::description_bytes},
                            {"description_codes", &Limits::Values::description_codes},
                            {"description_materials", &Limits::Values::description_materials},
                            {"code_bytes", &Limits::Values::code_bytes}};
    for (const std::string& key : limits.getMemberNames()) {
        const Json::Value& value = limits[key];
        bool known = false;
        for (const Whole& whole : wholes) {
            if (key != whole.key) continue;
            known = true;
            if (!read_whole(value, values.*whole.field))
                refuse(key, "a whole number of at least 1", std::to_string(defaults.*whole.field));
        }
        if (key == "script_frame_seconds") {
            known = true;
            if (!read_seconds(value, values.script_frame_seconds))
                refuse(key, "a number of seconds above 0", text_of(defaults.script_frame_seconds));
        }
        if (!known) Logger::log(Log_type::Warn, place(key) + " is no limit; ignored.");
    }
    return values;
}

void Game_escape_limits::apply() { Limits::set(read(system::Resource_reader().read_string(conf_path))); }

}  // namespace zlt::game_escape
