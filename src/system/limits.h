#pragma once
#include <cstdint>

namespace zlt::system {

// The bounds within which a project's code runs, so that a downloaded game
// cannot take the player down. Each has one default here; conf/conf.json may
// set them ("limits"), read once at start-up into the player's settings,
// which hand each bound to the part that acts on it when that part is set up.
struct Limits {
    // Bytes the interpreter and what scripts make the engine keep may
    // hold at once, per project.
    uint64_t script_memory_bytes = uint64_t(1) << 30;
    // How long one script frame may run before the project is stopped.
    double script_frame_seconds = 10;
    // Bytes each log file takes per run.
    uint64_t log_file_bytes = uint64_t(64) << 20;
    // Pixels (width x height) one decoded image may have.
    uint64_t image_pixels = uint64_t(4096) * 4096;
    // Bytes of one save entry's encoded value.
    uint64_t save_value_bytes = uint64_t(64) << 20;
    // Bytes of one project description.
    uint64_t description_bytes = uint64_t(1) << 20;
    // Codes one project description may list.
    uint64_t description_codes = 1024;
    // Materials one project description may list.
    uint64_t description_materials = 4096;
    // Bytes of one code's source, checked before it is compiled.
    uint64_t code_bytes = uint64_t(256) << 10;
};

}  // namespace zlt::system
