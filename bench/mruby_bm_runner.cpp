// Runs one Ruby script on the interpreter it is linked with and writes the
// processor time of the run to stderr as "seconds <s>" (processor time, so
// that other load on the machine disturbs the comparison less), then its wall
// time as "wall <s>". Built twice by bench/mruby_stop_flag_bench.sh (the
// patched and the unpatched build), by bench/mruby_symbol_table_bench.sh and,
// compiling only, by bench/mruby_compile_bench.sh.
// With --stop-latency (patched build only) it instead measures how long a
// script thread spinning in an empty endless loop takes to end once the stop
// flag is set, and writes the worst of several tries as "stop_ms <ms>".
#include <mruby.h>
#include <mruby/array.h>
#include <mruby/compile.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double processor_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

#ifdef ZLT_STOP_LATENCY
int stop_latency() {
    double worst = 0;
    for (int attempt = 0; attempt < 20; ++attempt) {
        mrb_state* mrb = mrb_open();
        if (mrb == nullptr) return 2;
        std::thread script([mrb] { mrb_load_string(mrb, "while true; end"); });
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        auto start = Clock::now();
        __atomic_store_n(&mrb->external_stop, 1, __ATOMIC_RELAXED);
        script.join();
        std::chrono::duration<double, std::milli> spent = Clock::now() - start;
        worst = std::max(worst, spent.count());
        mrb_close(mrb);
    }
    std::fprintf(stderr, "stop_ms %.3f\n", worst);
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef ZLT_STOP_LATENCY
    if (argc == 2 && std::strcmp(argv[1], "--stop-latency") == 0) return stop_latency();
#endif
    // --compile-only: the parse and the code generation, nothing run.
    const bool compile_only = argc == 3 && std::strcmp(argv[1], "--compile-only") == 0;
    if (argc != 2 && !compile_only) {
        std::fprintf(stderr, "usage: %s [--compile-only] script.rb\n", argv[0]);
        return 2;
    }
    const char* script = argv[argc - 1];
    std::ifstream in(script, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string source = text.str();
    mrb_state* mrb = mrb_open();
    if (mrb == nullptr || source.empty()) return 2;
    // As the mruby command gives it; bm_ao_render.rb reads it.
    mrb_define_global_const(mrb, "ARGV", mrb_ary_new(mrb));
    // Kernel#Integer comes with a gem the engine leaves out.
    mrb_load_string(mrb, "module Kernel; def Integer(x); x.to_i; end; end unless respond_to?(:Integer, true)");
    mrbc_context* context = mrbc_context_new(mrb);
    mrbc_filename(mrb, context, script);
    context->no_exec = compile_only;
    double start = processor_seconds();
    Clock::time_point wall_start = Clock::now();
    mrb_load_nstring_cxt(mrb, source.data(), source.size(), context);
    double spent = processor_seconds() - start;
    std::chrono::duration<double> wall = Clock::now() - wall_start;
    int failed = mrb->exc != nullptr;
    // A code the compiler refuses is a figure all the same.
    if (compile_only) std::fprintf(stderr, "compiled %d\n", failed ? 0 : 1);
    if (failed && !compile_only) mrb_print_error(mrb);
    if (compile_only) failed = 0;
    mrbc_context_free(mrb, context);
    mrb_close(mrb);
    std::fprintf(stderr, "seconds %.6f\nwall %.6f\n", spent, wall.count());
    return failed;
}
