#pragma once
#include <string>

namespace zlt::game_basic {

// Seals the login token so that only the same user on the same machine can
// read it back: AES-256-GCM under a random per-user key, kept with mode 0600
// in the player's folder of the user's configuration directory, mixed with
// the machine id. A sealed text is the mark followed by Base64 of
// nonce + ciphertext + tag; anything without the mark is a plain token.
class Game_basic_login_token_seal {
public:
    // "$XDG_CONFIG_HOME/zolta" when that is an absolute path, else
    // "$HOME/.config/zolta" (the account's home when HOME is unset).
    static std::string default_key_directory();
    // The text carries the sealed mark.
    static bool is_sealed(const std::string& text);

    // Creates the key on first use. False, `out` empty, when the key cannot
    // be read or made.
    bool seal(const std::string& token, std::string& out) const;
    // False, `out` empty, for a sealed text this key and machine cannot
    // open (another user's key, another machine, damage). Never creates a key.
    bool unseal(const std::string& text, std::string& out) const;

    std::string key_directory = default_key_directory();
    std::string machine_id_path = "/etc/machine-id";

    static constexpr const char* mark = "zolta-sealed-1:";
    static constexpr const char* key_file_name = "login_key";

private:
    // The key the token is sealed under; false when none (and create is off or fails).
    bool derive_key(bool create, unsigned char (&key)[32]) const;
};

}  // namespace zlt::game_basic
