// Save data's peak memory and time: a script makes a String of N bytes
// (lines of 1 KiB, so the text escapes their ends), saves it and loads it
// back through the loader, on one real root scene, host, API root and basic
// library. The peak is the process's resident high-water mark above what
// was resident before the String was made, so it counts the String itself.
// Each size runs on a root scene of its own: every load reads back all that
// the project loaded before, which would count too.
//
//   game_basic_save_data_bench [MiB ...]      (default: 8 64 300)
//
// It runs in a temporary directory of its own, with save_value_bytes raised
// above the largest value and the game's memory budget to what the largest
// run holds at once: the String, the save's text, the text loaded and the
// String loaded back, with room for the scripts beside them.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "../tests/support/resident_memory.h"
#include "game_basic/data/game_basic_object_data.h"
#include "script_bench.h"
#include "system/limits.h"

using namespace zlt;
using Clock = std::chrono::steady_clock;
using test::reset_peak;
using test::status_bytes;

int main(int argc, char** argv) {
    std::vector<uint64_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::max(1ll, std::atoll(argv[i])));
    if (sizes.empty()) sizes = {8, 64, 300};
    const uint64_t largest = *std::max_element(sizes.begin(), sizes.end()) << 20;
    system::Limits limits;
    limits.save_value_bytes = 2 * largest;
    limits.script_memory_bytes = std::max(limits.script_memory_bytes, 6 * largest + (uint64_t(64) << 20));

    bench::Temporary_directory directory("zlt_save_bench");
    if (!directory.ok) return 1;
    // Peaks in times N: with the String made, through the save, through the load.
    std::printf("%10s %10s %10s %10s %10s %10s\n", "MiB", "String", "save", "load", "save s", "load s");
    for (uint64_t mib : sizes) {
        bench::Script_bench bench;
        bench.start(limits);
        auto* data = bench.root.get_default_object<game_basic::Game_basic_object_data>();
        data->save_directory = "save_datas";
        data->projects_directory = "projects";
        data->project_name = "project_1";
        data->project_kind = "project_type";
        bench.run("L = game.instance_variable_get(:@loader)\nGC.start");

        const uint64_t n = mib << 20;
        const uint64_t resident = reset_peak();
        bench.run("$big = ('x' * 1023 + \"\\n\") * " + std::to_string(n / 1024));
        const uint64_t made = status_bytes("VmHWM") - resident;
        const Clock::time_point start = Clock::now();
        bench.run("L.save_data('big', $big)\nL.load");
        const Clock::time_point saved = Clock::now();
        const uint64_t save_peak = status_bytes("VmHWM") - resident;
        reset_peak();
        bench.run("L.load_data(:big, 'big')\nL.load\n"
                  "raise 'not the same' unless game.instance_variable_get(:@loaded_data)[:big] == $big");
        const Clock::time_point loaded = Clock::now();
        const uint64_t load_peak = status_bytes("VmHWM") - resident;
        const double size = static_cast<double>(n);
        std::printf("%10llu %10.2f %10.2f %10.2f %10.2f %10.2f\n", static_cast<unsigned long long>(mib),
                    static_cast<double>(made) / size, static_cast<double>(save_peak) / size,
                    static_cast<double>(load_peak) / size, std::chrono::duration<double>(saved - start).count(),
                    std::chrono::duration<double>(loaded - saved).count());
        bench.print_errors();
    }
    return 0;
}
