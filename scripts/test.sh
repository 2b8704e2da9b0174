#!/bin/bash
# Installs what is missing, builds, and runs the whole test suite: the normal
# build under a virtual X display, then the tests that need no display under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the tests of the
# hand-over between the main thread and the script thread under
# ThreadSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install_dependencies.sh"

export SDL_AUDIODRIVER=dummy
jobs="$(nproc)"

bash "$root/scripts/build.sh" "$root/build"
bash "$root/scripts/build.sh" "$root/build-sanitize" -DZLT_SANITIZE=ON

# -noreset: by default the server resets whenever its last client leaves,
# and refuses connections while it does; the display tests take turns on it.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$root/build" --output-on-failure -j "$jobs"

ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-sanitize" --output-on-failure -j "$jobs" -LE display

# The script thread and the main thread share sprite and window state without
# locks, taking turns through the frame hand-over: the thread sanitizer
# checks the turns.
thread_tests=(test_game_basic_scene_game_basic_root_scene
              test_game_basic_sprite_game_basic_object_sprite_pool_sync
              test_game_basic_sprite_game_basic_object_sprite_behavior
              test_game_basic_speak_game_basic_speak_window
              test_game_basic_mruby_game_basic_object_mruby
              test_game_basic_mruby_game_basic_mruby_event_fiber
              test_game_basic_mruby_common_game_basic_mruby_common_sprite_thread
              test_game_basic_mruby_common_game_basic_mruby_common_http
              test_game_basic_mruby_common_game_basic_mruby_common_loader
              test_game_basic_mruby_common_game_basic_mruby_common_game
              test_game_escape_sub_scene_game_escape_subscene_game_player
              test_game_escape_sub_scene_game_escape_script_loading)
cmake -S "$root" -B "$root/build-thread" -G Ninja -DZLT_SANITIZE_THREAD=ON >/dev/null
cmake --build "$root/build-thread" -j "$jobs" --target "${thread_tests[@]}"
# Only the targets above are built; the others stand in the list as
# <target>_NOT_BUILT.
# The long steady-state runs measure memory, not the hand-over, and the
# end-to-end runs need the player itself: both left to the other trees.
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir "$root/build-thread" --output-on-failure -j "$jobs" -LE display -E '_NOT_BUILT$|TenThousandFrames'
