#!/bin/bash
# Builds the interpreter the engine links: Debian's mruby 3.1.0 source with
# third_party/mruby/mruby.patch and then third_party/mruby/NN-*.patch applied
# in name order, configured by third_party/mruby/build_config.rb. Prints the
# install prefix (lib/, include/, defines.txt) as its last line. Builds are
# cached outside the source tree, keyed by source version, patches, config,
# compiler and flags, so a second build is instant.
#
#   build_mruby.sh [--sanitize|--sanitize-thread] [--unpatched]
#                  [--without=NN-name.patch]    build (or reuse) the library;
#                                               --without leaves out one
#                                               numbered patch (benchmarks)
#   build_mruby.sh --fetch-source               only fetch the source package
#   build_mruby.sh --test [--sanitize]          build with the test gem and run
#                                               mruby's own test suite
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source_version=3.1.0-3
source_name=mruby-3.1.0
# The stop flag first; the numbered patches follow in name order.
shopt -s nullglob
patch_files=("$root/third_party/mruby/mruby.patch" "$root"/third_party/mruby/[0-9][0-9]-*.patch)
shopt -u nullglob
config_file="$root/third_party/mruby/build_config.rb"

if [[ -n "${ZLT_CACHE_DIR:-}" ]]; then
    cache="$ZLT_CACHE_DIR"
elif mkdir -p /var/cache/zolta 2>/dev/null && [[ -w /var/cache/zolta ]]; then
    cache=/var/cache/zolta
else
    cache="${XDG_CACHE_HOME:-$HOME/.cache}/zolta"
fi
cache="$cache/mruby"
source_dir="$cache/source/$source_name"
mkdir -p "$cache"

sanitize=0 sanitize_thread=0 unpatched=0 run_tests=0 fetch_only=0
for arg in "$@"; do
    case "$arg" in
        --sanitize) sanitize=1 ;;
        --sanitize-thread) sanitize_thread=1 ;;
        --unpatched) unpatched=1 ;;
        --without=*)
            left_out="${arg#--without=}" kept=()
            for patch_file in "${patch_files[@]}"; do
                [[ $(basename "$patch_file") == "$left_out" ]] || kept+=("$patch_file")
            done
            [[ ${#kept[@]} -lt ${#patch_files[@]} && $left_out == [0-9][0-9]-*.patch ]] || {
                echo "build_mruby.sh: no numbered patch $left_out" >&2; exit 2; }
            patch_files=("${kept[@]}") ;;
        --test) run_tests=1 ;;
        --fetch-source) fetch_only=1 ;;
        *) echo "build_mruby.sh: unknown option $arg" >&2; exit 2 ;;
    esac
done

fetch_source() {
    [[ -f "$source_dir/.complete" ]] && return 0
    local tmp
    tmp="$(mktemp -d "$cache/source-XXXXXX")"
    local sudo=""
    if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
    # A source entry added since the last update needs the source index.
    (cd "$tmp" && apt-get source -q "mruby=$source_version" >"$tmp/fetch.log" 2>&1) ||
        { $sudo apt-get update -q >>"$tmp/fetch.log" 2>&1 &&
          (cd "$tmp" && apt-get source -q "mruby=$source_version" >>"$tmp/fetch.log" 2>&1); } || {
        cat "$tmp/fetch.log" >&2
        rm -rf "$tmp"
        echo "build_mruby.sh: apt-get source mruby=$source_version failed" >&2
        return 1
    }
    rm -rf "$source_dir"
    mkdir -p "$cache/source"
    mv "$tmp/$source_name" "$source_dir"
    touch "$source_dir/.complete"
    rm -rf "$tmp"
}

# A fetched source is complete for good: no wait for the lock (a build of
# another variant holds it for minutes).
if [[ $fetch_only -eq 1 && -f "$source_dir/.complete" ]]; then
    exit 0
fi

exec 9>"$cache/lock"
flock 9

if [[ $fetch_only -eq 1 ]]; then
    fetch_source
    exit 0
fi
if [[ ! -f "$source_dir/.complete" ]]; then
    # The source package needs the deb-src entry and dpkg-dev.
    flock -u 9
    bash "$root/scripts/install_dependencies.sh" >&2
    flock 9
    fetch_source
fi

cflags="" ldflags=""
# The checking builds put the interpreter in a shared library of the engine's.
if [[ $sanitize -eq 1 ]]; then
    cflags="-fPIC -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    ldflags="-fsanitize=address,undefined"
elif [[ $sanitize_thread -eq 1 ]]; then
    # The script thread runs the interpreter while the main thread reads
    # what it wrote: the sanitizer must see the interpreter's accesses too.
    cflags="-fPIC -fsanitize=thread -fno-omit-frame-pointer"
    ldflags="-fsanitize=thread"
fi
key="$( {
    echo "$source_name $source_version layout 2"
    if [[ $unpatched -eq 1 ]]; then echo unpatched; else cat "${patch_files[@]}"; fi
    cat "$config_file"
    gcc --version | head -n 1
    echo "cflags=$cflags ldflags=$ldflags test=$run_tests"
} | sha256sum | cut -c1-16)"
variant="build-$key"
prefix="$cache/$variant"

build() {
    local work="$cache/work-$key"
    rm -rf "$work"
    mkdir -p "$work"
    cp -a "$source_dir" "$work/src"
    rm -f "$work/src/.complete"
    if [[ $unpatched -eq 0 ]]; then
        local patch_file
        for patch_file in "${patch_files[@]}"; do
            patch -d "$work/src" -p1 -s --no-backup-if-mismatch <"$patch_file" || {
                echo "build_mruby.sh: $(basename "$patch_file") does not apply" >&2
                return 1
            }
        done
    fi
    # rake writes a lock file beside the config: keep both out of the source tree.
    cp "$config_file" "$work/build_config.rb"
    local test_env=()
    [[ $run_tests -eq 1 ]] && test_env=(ZLT_MRUBY_TEST=1)
    (cd "$work/src" && env MRUBY_CONFIG="$work/build_config.rb" MRUBY_BUILD_DIR="$work/build" \
        ZLT_MRUBY_CFLAGS="$cflags" ZLT_MRUBY_LDFLAGS="$ldflags" "${test_env[@]}" \
        rake -m -j "$(nproc)" all "$work/build/host/lib/libmruby.flags.mak") >"$work/build.log" 2>&1 || {
        tail -n 60 "$work/build.log" >&2
        echo "build_mruby.sh: the interpreter build failed; log: $work/build.log" >&2
        return 1
    }
    local staged="$cache/staged-$key"
    rm -rf "$staged"
    mkdir -p "$staged/lib"
    cp "$work/build/host/lib/libmruby.a" "$staged/lib/"
    cp -a "$work/src/include" "$staged/include"
    cp -a "$work/build/host/include/." "$staged/include/"
    # Headers of the gems in the config (mruby/fiber.h and the like).
    local gem_include
    for gem_include in "$work"/src/mrbgems/*/include; do
        grep -q -- "-I\"$gem_include\"" "$work/build/host/lib/libmruby.flags.mak" &&
            cp -a "$gem_include/." "$staged/include/"
    done
    # The defines the library was compiled with; the engine uses the same.
    grep -o -- '-D[A-Za-z0-9_]*\(=[^ ]*\)\?' "$work/build/host/lib/libmruby.flags.mak" |
        sed 's/^-D//' | sort -u >"$staged/defines.txt"
    if [[ $run_tests -eq 1 ]]; then
        mv "$work" "$staged/work"
    else
        rm -rf "$work"
    fi
    rm -rf "$prefix"
    mv "$staged" "$prefix"
    touch "$prefix/.complete"
}

if [[ ! -f "$prefix/.complete" ]]; then
    echo "Building the interpreter ($variant)..." >&2
    build
fi

if [[ $run_tests -eq 1 ]]; then
    flock -u 9
    cd "$prefix/work/src"
    env MRUBY_CONFIG="$prefix/work/build_config.rb" MRUBY_BUILD_DIR="$prefix/work/build" \
        ZLT_MRUBY_CFLAGS="$cflags" ZLT_MRUBY_LDFLAGS="$ldflags" ZLT_MRUBY_TEST=1 \
        ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
        rake -m -j "$(nproc)" test
    exit $?
fi
echo "$prefix"
