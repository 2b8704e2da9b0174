// Runs one Ruby script on an interpreter opened by the player's own
// wrapper, so that every block goes through the player's allocation
// function and allocation monitor as in the player, and writes the processor
// time of the run to stderr as "seconds <s>", then its wall time as
// "wall <s>". Built by bench/mruby_memory_budget_bench.sh twice: against the
// sources as they are (the wrapper counts against a budget of 1 GiB, the
// player's default) and, with ZLT_BEFORE_BUDGET, against the sources from
// before the memory budget.
#include <mruby.h>
#include <mruby/compile.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "mruby/mruby_wrapper.h"
#include "system/allocation_monitor.h"
#ifndef ZLT_BEFORE_BUDGET
#include "system/memory_budget.h"
#endif

namespace {

double processor_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s script.rb\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    if (source.empty()) return 2;
    // As in the player: every block is counted by the monitor.
    zlt::system::Allocation_monitor monitor;
    zlt::mruby::Mruby_wrapper wrapper;
#ifdef ZLT_BEFORE_BUDGET
    if (!wrapper.open()) return 2;
#else
    if (!wrapper.open(std::make_shared<zlt::system::Memory_budget>(uint64_t(1) << 30))) return 2;
#endif
    mrbc_context* context = mrbc_context_new(wrapper.mrb);
    mrbc_filename(wrapper.mrb, context, argv[1]);
    const double start = processor_seconds();
    const auto wall_start = std::chrono::steady_clock::now();
    mrb_load_nstring_cxt(wrapper.mrb, source.data(), source.size(), context);
    const double spent = processor_seconds() - start;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start;
    const bool failed = wrapper.mrb->exc != nullptr;
    mrbc_context_free(wrapper.mrb, context);
    wrapper.close();
    if (failed) {
        std::fprintf(stderr, "%s raised\n", argv[1]);
        return 1;
    }
    std::fprintf(stderr, "seconds %.6f\nwall %.6f\n", spent, wall.count());
    return 0;
}
