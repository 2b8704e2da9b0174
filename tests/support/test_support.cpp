#include "support/test_support.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace zlt::test {

std::string g_work_dir;

std::string source_dir() { return ZLT_SOURCE_DIR; }

std::string corpus_dir() { return std::string(ZLT_SOURCE_DIR) + "/../shared/corpus"; }

std::string work_dir() { return g_work_dir; }

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& bytes) {
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace zlt::test
