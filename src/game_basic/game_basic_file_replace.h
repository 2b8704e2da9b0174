#pragma once
#include <cstddef>
#include <string>

namespace zlt::game_basic {

// Writes a whole file under a temporary name beside its final one and
// renames it into place, so that the final name only ever holds a complete
// file: a failed or interrupted write leaves whatever was there before.
// Paths follow the local file rule (relative, no ".." component).
class Game_basic_file_replace {
public:
    // owner_only: the file gets mode 0600 and its own directory 0700.
    // durable: the file and then its directory reach the disk before the
    // call returns, for what the user cannot fetch again (save data, login).
    // False, with no temporary file left, when anything fails; `reason`
    // then gets the system's text for the first failure ("No space left on
    // device").
    static bool write(const std::string& path, const void* data, size_t size, bool owner_only,
                      bool durable = false, std::string* reason = nullptr);
};

}  // namespace zlt::game_basic
