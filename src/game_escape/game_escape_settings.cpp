/*
 * Turns the text of the configuration file into a settings object that can be used whatever the
 * text holds. load finds the text and hands it to parse, which either gives up on the whole file
 * through unusable or takes the limits, the service address and the host list one by one. In the
 * second case a bad part costs only itself, and service_problem records why there is no service.
 */
#include "game_escape/game_escape_settings.h"

#include <json/json.h>

#include <sstream>

#include "game_basic/game_basic_json_utility.h"
#include "game_escape/game_escape_limits.h"
#include "network/http_utility.h"
#include "system/logger.h"
#include "system/resource_reader.h"

namespace zlt::game_escape {

using system::Log_type;
using system::Logger;

const char* const Game_escape_settings::file_name = "conf/conf.json";

namespace {

// jsoncpp's report ("* Line 2, Column 5\n  Missing ...\n") on one line.
std::string one_line(const std::string& report) {
    std::istringstream lines(report);
    std::string line;
    std::string text;
    while (std::getline(lines, line)) {
        const size_t start = line.find_first_not_of(" *");
        if (start == std::string::npos) continue;
        if (!text.empty()) text += text.find(':') == std::string::npos ? ": " : " ";
        text += line.substr(start);
    }
    return text.empty() ? "it does not parse" : text;
}

// The reason stands for the whole file: nothing of it is taken.
Game_escape_settings unusable(const std::string& reason) {
    Game_escape_settings settings;
    settings.service_problem = std::string(Game_escape_settings::file_name) + " " + reason + ".";
    Logger::log(Log_type::Error,
                settings.service_problem + " The player asks no service and the default limits hold.");
    return settings;
}

}  // namespace

Game_escape_settings Game_escape_settings::load() {
    const system::Resource_reader reader;
    for (const std::string& prefix : reader.prefixes) {
        std::string text;
        // The first prefix whose file opens decides: if that file is empty or broken, later
        // prefixes are not tried.
        if (reader.read_string_impl(prefix + file_name, text)) return parse(text, true);
    }
    return parse("", false);
}

Game_escape_settings Game_escape_settings::parse(const std::string& text, bool found) {
    if (!found)
        return unusable("is missing (looked for resources/" + std::string(file_name) + " and " + file_name + ")");
    // Tested before the parser runs, so that a blank file is reported as empty and not with a
    // syntax error.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return unusable("is empty");
    Json::Value conf;
    std::string error;
    if (!game_basic::Game_basic_json_utility::parse(text, conf, &error))
        return unusable("is no JSON: " + one_line(error));
    // Looking up a key in an array or a number is an error in jsoncpp, so this must precede the
    // lookups below.
    if (!conf.isObject()) return unusable("holds no JSON object");

    Game_escape_settings settings;
    settings.limits = Game_escape_limits::read(conf["limits"]);
    const Json::Value& base_url = conf["base_url"];
    std::string host, port, path;
    if (base_url.isNull())
        settings.service_problem = std::string(file_name) + " names no service: it has no base_url.";
    else if (!base_url.isString() || !network::HTTP_utility::decomposit_url(base_url.asString(), host, port, path) ||
             host.empty())
        settings.service_problem =
            std::string(file_name) + " names no service: its base_url must be an http:// or https:// address.";
    else
        settings.base_url = base_url.asString();
    if (!settings.service_problem.empty()) Logger::log(Log_type::Error, settings.service_problem);
    // Without a string base_url the host is still empty and nothing is added. A host that
    // allowed_hosts repeats is listed twice.
    if (!host.empty()) settings.allowed_hosts.push_back(host);
    const Json::Value& allowed = conf["allowed_hosts"];
    if (!allowed.isNull() && !allowed.isArray())
        Logger::log(Log_type::Warn, std::string(file_name) + " allowed_hosts must be a list of host names; ignored.");
    // The isArray test also guards the indexing, since an object has a size too but cannot be
    // indexed by number. For ["a", 5] the host "a" is added and allowed_hosts[1] is skipped with a
    // warning.
    for (Json::ArrayIndex i = 0; allowed.isArray() && i < allowed.size(); ++i) {
        if (allowed[i].isString())
            settings.allowed_hosts.push_back(allowed[i].asString());
        else
            Logger::log(Log_type::Warn, std::string(file_name) + " allowed_hosts[" + std::to_string(i) + "] skipped");
    }
    return settings;
}

}  // namespace zlt::game_escape
