#pragma once
// Helpers shared by every test program.
#include <string>
#include <vector>

namespace zlt::test {

// The project's root, where resources/ and the source tree are.
std::string source_dir();
// The shared image corpus beside the project's root.
std::string corpus_dir();
// The fresh temporary directory this test process runs in (its cwd).
std::string work_dir();

// Whole-file helpers on real files; read_file returns "" when missing.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);

// Runs argv[0] (searched in PATH) with its output going to log_file; true on exit status 0.
bool run_program(const std::vector<std::string>& argv, const std::string& log_file);

}  // namespace zlt::test
