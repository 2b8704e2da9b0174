#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game_basic/game_basic_object_base_template.h"
#include "game_basic/game_basic_object_http_response.h"
#include "game_basic/network/game_basic_login_token_seal.h"
#include "system/mutex.h"

namespace zlt::game_basic {

class Game_basic_object_http;

// The user's login to the service ("login"): logs in through the "http"
// object, keeps user id, token and expiry, and keeps them in the login file
// (one JSON line, the token sealed) so that the next start is logged in.
// The password is never logged or stored; it is wiped once the request is
// handed over.
//
// Threads: the answer is handled on whichever thread drains the "http"
// object (the script worker, or the main thread while loading); the script
// and main threads read the login. `mutex` guards user id, token and expiry.
class Game_basic_object_login : public Game_basic_object_base {
public:
    static const char* get_default_name() { return "login"; }

    // The login answer; on the thread that drains the "http" object.
    class Response : public Game_basic_object_http_response {
    public:
        void on_response(int ok, unsigned int status, const std::map<std::string, std::string>& headers,
                         const std::vector<unsigned char>& body) override;

        Game_basic_object_login* owner = nullptr;
    };

    ~Game_basic_object_login() override;

    // What a request on the user's behalf sends: the user id in decimal and
    // the token while logged in, else "0" and "". `held`: logged in when taken.
    struct Credentials {
        ~Credentials();
        bool held = false;
        std::string user_id = "0";
        std::string token;
    };

    // Script thread: GET base_url + "/api/sessions/new" with "login" and
    // "password"; busy until the answer has been handled.
    void start_login();
    // Reads the login file; true when logged in from it.
    bool load();
    // Writes the login file (mode 0600, its directory 0700).
    void save();
    // Deletes the login file and forgets the login: token wiped, user id 0.
    // The login name stays. Any thread.
    void logout();
    // Any thread.
    Credentials get_credentials();
    std::string get_user_id_str();

    Game_basic_object_http* http = nullptr;
    std::string login_name;
    std::string password;
    std::string base_url;
    std::string root_directory;
    std::string system_directory;
    std::string login_file_path;
    // Under `mutex`.
    int32_t user_id = 0;
    std::string token;
    std::string token_expired;
    system::Mutex mutex;
    // Written by the thread that delivers the answer, read by the waiting script.
    std::atomic<int32_t> busy{0};
    std::atomic<int32_t> failed{0};
    std::atomic<int32_t> logged_in{0};
    // Where the key that seals the token lives.
    Game_basic_login_token_seal seal;

private:
    void handle_response(int ok, unsigned int status, const std::vector<unsigned char>& body);
    // The caller holds `mutex`.
    void forget_login();
};

}  // namespace zlt::game_basic
