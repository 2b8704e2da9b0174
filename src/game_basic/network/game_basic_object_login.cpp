/*
 * Runs the user's login from request to stored file and back. start_login raises busy and sends;
 * the answer comes through Response to handle_response, which fills id, token and expiry under
 * mutex, saves them and lowers busy last. load reads the same fields back at a later start, and
 * get_credentials copies them for other requests. base_url, login_file_path, login_name and
 * password have to be set before start_login. save locks mutex again inside handle_response, so
 * that mutex must be re-entrant.
 */
#include "game_basic/network/game_basic_object_login.h"

#include <json/json.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "game_basic/game_basic_file_replace.h"
#include "game_basic/game_basic_json_utility.h"
#include "game_basic/network/game_basic_object_http.h"
#include "network/http_client_base.h"
#include "system/fstream_utility.h"
#include "system/local_file.h"
#include "system/logger.h"

namespace zlt::game_basic {

namespace {

void wipe(std::string& secret) { network::HTTP_client_base::wipe(secret); }

// jsoncpp throws on a read of the wrong type, so every field is checked first.
bool has_login_fields(const Json::Value& value) {
    // The caller must have checked isObject. A missing key reads as null on this const value and
    // fails its type test; a user_id of 2147483648 fails isInt.
    return value["user_id"].isInt() && value["token"].isString() && value["token_expired"].isString();
}

}  // namespace

Game_basic_object_login::~Game_basic_object_login() {
    wipe(password);
    wipe(token);
}

Game_basic_object_login::Credentials::~Credentials() { wipe(token); }

void Game_basic_object_login::Response::on_response(int ok, unsigned int status,
                                                    const std::map<std::string, std::string>& headers,
                                                    const std::vector<unsigned char>& body) {
    (void)headers;
    // owner is a bare pointer, so the login object must outlive its request.
    if (owner != nullptr) owner->handle_response(ok, status, body);
}

void Game_basic_object_login::start_login() {
    busy.store(1);
    failed.store(0);
    // The old id and token stay in place, but get_credentials withholds them from here on.
    logged_in.store(0);
    std::map<std::string, std::string> params{{"login", login_name}, {"password", password}};
    if (http == nullptr) {
        system::Logger::log(system::Log_type::Error, "login failed.");
        failed.store(1);
        busy.store(0);
    } else {
        // The http object keeps its own reference until the answer, so this one may go at the end
        // of the block.
        auto response = std::make_shared<Response>();
        response->owner = this;
        http->send_request(base_url + "/api/sessions/new", network::HTTP_method_type::GET, params, response);
    }
    // params holds a second copy of the password. Both are cleared, so another login needs the
    // password set again.
    wipe(params["password"]);
    wipe(password);
}

void Game_basic_object_login::handle_response(int ok, unsigned int status, const std::vector<unsigned char>& body) {
    Json::Value value;
    const std::string text(body.begin(), body.end());
    if (ok == 0 || status != 200) {
        system::Logger::log(system::Log_type::Error, "login failed.");
        failed.store(1);
    } else if (!Game_basic_json_utility::parse(text, value)) {
        system::Logger::log(system::Log_type::Error, "login json parse failed.");
        failed.store(1);
    } else if (value.isObject() && value["result"].isBool() && value["result"].asBool() && has_login_fields(value)) {
        std::lock_guard<system::Mutex> hold(mutex);
        user_id = value["user_id"].asInt();
        // Cleared first, as the assignment may move to another buffer and leave the old characters
        // behind.
        wipe(token);
        token = value["token"].asString();
        token_expired = value["token_expired"].asString();
        // Set under mutex and after the fields, so get_credentials sees the whole login or none of
        // it.
        logged_in.store(1);
        // A save that fails is logged and no more; the login still holds for this run.
        save();
    } else {
        // A parsed answer that grants no login does not count as a failure: failed and logged_in
        // both stay 0.
        system::Logger::log(system::Log_type::Info, "login failed response.");
    }
    // Lowered last, so a script that sees busy at 0 finds the final failed and logged_in.
    busy.store(0);
}

bool Game_basic_object_login::load() {
    logged_in.store(0);
    system::Local_file files;
    system::Local_file::Reader reader_stream;
    if (!files.get_reader_stream(login_file_path, reader_stream)) return false;
    std::string text;
    Json::Value value;
    if (!system::FStream_utility::read_text(*reader_stream.stream, text) || !Game_basic_json_utility::parse(text, value) ||
        !value.isObject() || !value["login_name"].isString() || !has_login_fields(value)) {
        system::Logger::log(system::Log_type::Error, "login file parse failed");
        return false;
    }
    std::string stored = value["token"].asString();
    std::string opened;
    if (Game_basic_login_token_seal::is_sealed(stored)) {
        if (!seal.unseal(stored, opened)) {
            system::Logger::log(system::Log_type::Error, "login token cannot be read back");
            return false;
        }
    } else {
        // Written by an older player; sealed at the next save.
        opened = stored;
    }
    wipe(stored);
    // Of the members, logged_in alone has changed up to here: a file that fails a check leaves the
    // earlier name, id and token in place.
    std::lock_guard<system::Mutex> hold(mutex);
    login_name = value["login_name"].asString();
    user_id = value["user_id"].asInt();
    wipe(token);
    token = opened;
    wipe(opened);
    token_expired = value["token_expired"].asString();
    logged_in.store(1);
    return true;
}

void Game_basic_object_login::save() {
    std::lock_guard<system::Mutex> hold(mutex);
    std::string sealed;
    // Without a seal the token is not written at all, and the earlier file stays.
    if (!seal.seal(token, sealed)) {
        system::Logger::log(system::Log_type::Error, "login login file cannot save");
        return;
    }
    Json::Value value(Json::objectValue);
    value["login_name"] = login_name;
    value["token"] = sealed;
    value["token_expired"] = token_expired;
    value["user_id"] = user_id;
    Json::FastWriter writer;
    std::string text = writer.write(value);
    if (!Game_basic_file_replace::write(login_file_path, text.data(), text.size(), true, true))
        system::Logger::log(system::Log_type::Error, "login login file cannot save");
}

void Game_basic_object_login::logout() {
    std::lock_guard<system::Mutex> hold(mutex);
    // A login that was not saved has no file, which is no error here. Holding mutex keeps a save
    // on another thread from falling between the removal and the wipe.
    std::remove(login_file_path.c_str());
    forget_login();
}

void Game_basic_object_login::forget_login() {
    logged_in.store(0);
    user_id = 0;
    wipe(token);
    token_expired.clear();
}

Game_basic_object_login::Credentials Game_basic_object_login::get_credentials() {
    std::lock_guard<system::Mutex> hold(mutex);
    Credentials credentials;
    // Test and copies share one lock, so id and token belong to the same login.
    if (logged_in.load() == 0) return credentials;
    credentials.held = true;
    credentials.user_id = std::to_string(user_id);
    credentials.token = token;
    return credentials;
}

std::string Game_basic_object_login::get_user_id_str() {
    std::lock_guard<system::Mutex> hold(mutex);
    // Not tied to logged_in: during a new login the former id is still given; after logout it is
    // "0".
    return std::to_string(user_id);
}

}  // namespace zlt::game_basic
