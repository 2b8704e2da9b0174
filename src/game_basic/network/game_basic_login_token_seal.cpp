/*
 * Turns a login token into a printable text and back with OpenSSL's AES-256-GCM. seal and unseal
 * both get their key from derive_key, which reads the stored key file and mixes it with the
 * machine id through HMAC-SHA256, so the key that encrypts is never written to disk. Only seal
 * lets derive_key create the file; unseal fails when there is none. Nothing is cached between
 * calls, so a changed key file, machine id or path takes effect at once and leaves earlier texts
 * unreadable unless the derived key stays the same.
 */
#include "game_basic/network/game_basic_login_token_seal.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "system/logger.h"

namespace zlt::game_basic {

namespace {

// Both the AES-256 key length and the length of a SHA-256 digest, which is why derive_key can hand
// out the HMAC result as the key without stretching or cutting it.
const size_t key_size = 32;
// GCM's default nonce length in OpenSSL, so neither direction has to set one on the context.
const size_t nonce_size = 12;
const size_t tag_size = 16;

// A relative HOME counts as unset and the account entry of the effective user is used instead. The
// result is empty when that has no directory either.
std::string home_directory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    const passwd* entry = getpwuid(geteuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// Creates every missing directory of an absolute path with mode 0700.
bool make_private_directories(const std::string& path) {
    if (path.empty() || path[0] != '/') return false;
    // Runs one past the last character so that the final component is made too: "/a/b" makes "/a"
    // at 2 and "/a/b" at 4. Starting at 1 skips the root.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        // An existing directory is accepted and keeps its mode. EEXIST is also what a plain file
        // of that name gives, hence the directory check after the loop.
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Exactly key_size bytes from a regular file; anything else is no key.
bool read_key_file(const std::string& path, unsigned char* key) {
    // O_NOFOLLOW makes the open fail when the last component is a symbolic link.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat info;
    // The size is compared before reading, so a file of 31 or 33 bytes is refused rather than
    // padded or cut.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == static_cast<off_t>(key_size) &&
              ::read(fd, key, key_size) == static_cast<ssize_t>(key_size);
    ::close(fd);
    return ok;
}

// Written beside the final name and linked into place, so that a second
// player starting at the same moment reads either no key or a whole one.
bool create_key_file(const std::string& directory, const std::string& path, unsigned char* key) {
    if (!make_private_directories(directory)) return false;
    if (RAND_bytes(key, static_cast<int>(key_size)) != 1) return false;
    std::string temporary = path + ".XXXXXX";
    // mkstemp overwrites the six X's in place, so it needs a writable, zero-terminated copy of the
    // name.
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    // Flushed before the link below, so that the final name is not given to a key whose bytes have
    // yet to reach the disk.
    bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, key, key_size) == static_cast<ssize_t>(key_size) &&
                   ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even when writing
    // failed.
    written = ::close(fd) == 0 && written;
    // link fails with EEXIST when the name is taken, where a rename would replace the key that
    // existing tokens were sealed under.
    bool linked = written && ::link(name.data(), path.c_str()) == 0;
    // Saved here because the unlink that follows may change errno.
    int link_error = errno;
    ::unlink(name.data());
    if (linked) return true;
    // Another player made it first: that key is the one.
    return written && link_error == EEXIST && read_key_file(path, key);
}

// An unreadable file gives an empty id, which derive_key accepts. Trailing line ends and spaces
// are dropped, so "abc" and "abc\n" lead to the same key.
std::string read_machine_id(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string id((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
    return id;
}

std::string base64_encode(const std::vector<unsigned char>& bytes) {
    // EVP_EncodeBlock also writes a terminating zero, hence the extra byte: 28 bytes need 4 * 10 +
    // 1 = 41, and the resize below leaves 40.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(length < 0 ? 0 : static_cast<size_t>(length));
    return out;
}

bool base64_decode(const std::string& text, std::vector<unsigned char>& out) {
    if (text.empty() || text.size() % 4 != 0) return false;
    out.assign(text.size() / 4 * 3, 0);
    int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                 static_cast<int>(text.size()));
    if (length < 0) return false;
    // EVP_DecodeBlock counts padding as decoded zero bytes: 40 characters ending in "==" give 30,
    // of which 28 are real. Left in, the extra bytes would shift where unseal looks for the tag.
    size_t padding = text[text.size() - 1] == '=' ? (text[text.size() - 2] == '=' ? 2 : 1) : 0;
    out.resize(static_cast<size_t>(length) - padding);
    return true;
}

struct Cipher_context_deleter {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Cipher_context = std::unique_ptr<EVP_CIPHER_CTX, Cipher_context_deleter>;

}  // namespace

std::string Game_basic_login_token_seal::default_key_directory() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') return std::string(config) + "/zolta";
    std::string home = home_directory();
    return home.empty() ? std::string() : home + "/.config/zolta";
}

bool Game_basic_login_token_seal::is_sealed(const std::string& text) {
    return text.compare(0, std::strlen(mark), mark) == 0;
}

// The HMAC is keyed with the stored bytes and runs over a fixed label plus the machine id, so a
// key file copied to a machine with another id yields another key. With create set, a file that
// cannot be read as a key leads to an attempt to make one.
bool Game_basic_login_token_seal::derive_key(bool create, unsigned char (&key)[32]) const {
    if (key_directory.empty() || key_directory[0] != '/') return false;
    std::string path = key_directory + "/" + key_file_name;
    unsigned char stored[key_size];
    bool have = read_key_file(path, stored) || (create && create_key_file(key_directory, path, stored));
    if (have) {
        std::string context = std::string("zolta login token\n") + read_machine_id(machine_id_path);
        unsigned int length = 0;
        have = HMAC(EVP_sha256(), stored, static_cast<int>(key_size),
                    reinterpret_cast<const unsigned char*>(context.data()), context.size(), key, &length) != nullptr &&
               length == key_size;
    }
    // Reached on failure as well; unlike a plain memset, this wipe is not optimised away.
    OPENSSL_cleanse(stored, sizeof(stored));
    return have;
}

bool Game_basic_login_token_seal::seal(const std::string& token, std::string& out) const {
    out.clear();
    unsigned char key[key_size];
    if (!derive_key(true, key)) {
        system::Logger::log(system::Log_type::Error, "login key cannot be created in " + key_directory);
        return false;
    }
    // One buffer holds nonce, ciphertext and tag in that order. GCM ciphertext is as long as its
    // input, so a 20-byte token takes 12 + 20 + 16 = 48 bytes.
    std::vector<unsigned char> sealed(nonce_size + token.size() + tag_size);
    unsigned char* nonce = sealed.data();
    unsigned char* cipher = nonce + nonce_size;
    unsigned char* tag = cipher + token.size();
    const size_t mark_size = std::strlen(mark);
    Cipher_context context(EVP_CIPHER_CTX_new());
    int length = 0;
    // The order matters: the null output feeds the mark in as authenticated but unencrypted data
    // before the token, and the tag exists only after the final call. The nonce is drawn anew for
    // each seal because GCM must not repeat one under the same key.
    bool ok = context && RAND_bytes(nonce, static_cast<int>(nonce_size)) == 1 &&
              EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
              EVP_EncryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(mark),
                                static_cast<int>(mark_size)) == 1 &&
              EVP_EncryptUpdate(context.get(), cipher, &length, reinterpret_cast<const unsigned char*>(token.data()),
                                static_cast<int>(token.size())) == 1 &&
              EVP_EncryptFinal_ex(context.get(), cipher + length, &length) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag_size), tag) == 1;
    OPENSSL_cleanse(key, sizeof(key));
    if (!ok) {
        system::Logger::log(system::Log_type::Error, "login token cannot be sealed");
        return false;
    }
    out = std::string(mark) + base64_encode(sealed);
    return true;
}

bool Game_basic_login_token_seal::unseal(const std::string& text, std::string& out) const {
    out.clear();
    const size_t mark_size = std::strlen(mark);
    std::vector<unsigned char> sealed;
    // An empty token still seals to 28 bytes, so anything shorter cannot hold both nonce and tag.
    if (!is_sealed(text) || !base64_decode(text.substr(mark_size), sealed) || sealed.size() < nonce_size + tag_size)
        return false;
    unsigned char key[key_size];
    if (!derive_key(false, key)) return false;
    const size_t cipher_size = sealed.size() - nonce_size - tag_size;
    unsigned char* nonce = sealed.data();
    unsigned char* cipher = nonce + nonce_size;
    unsigned char* tag = cipher + cipher_size;
    // The extra byte keeps data() non-null for an empty token; EVP_DecryptUpdate would take a null
    // output as a request to add authenticated data.
    std::vector<unsigned char> plain(cipher_size + 1);
    Cipher_context context(EVP_CIPHER_CTX_new());
    int length = 0, final_length = 0;
    // The mark must be fed in exactly as seal did, and the tag set before the final call, which is
    // where it is checked. Until that succeeds the bytes in plain are unverified and must not be
    // used.
    bool ok = context && EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key, nonce) == 1 &&
              EVP_DecryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(mark),
                                static_cast<int>(mark_size)) == 1 &&
              EVP_DecryptUpdate(context.get(), plain.data(), &length, cipher, static_cast<int>(cipher_size)) == 1 &&
              EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag_size), tag) == 1 &&
              EVP_DecryptFinal_ex(context.get(), plain.data() + length, &final_length) == 1;
    OPENSSL_cleanse(key, sizeof(key));
    if (ok) out.assign(reinterpret_cast<const char*>(plain.data()), static_cast<size_t>(length + final_length));
    // Wiped on failure too, since decryption fills the buffer before the tag is checked.
    OPENSSL_cleanse(plain.data(), plain.size());
    return ok;
}

}  // namespace zlt::game_basic
