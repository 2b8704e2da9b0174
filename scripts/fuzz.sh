#!/bin/bash
# Builds the decoder fuzz targets with clang's libFuzzer (outside the normal
# build) and runs each one: fuzz.sh [seconds per target, default 60] [targets...]
# Targets: png jpg tga. Findings and the grown corpora stay in build-fuzz/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
shift || true
targets=("$@")
[[ ${#targets[@]} -eq 0 ]] && targets=(png jpg tga)
out="$root/build-fuzz"
mkdir -p "$out"

if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; else sudo=""; fi
export DEBIAN_FRONTEND=noninteractive
if ! command -v clang++ >/dev/null; then
    $sudo apt-get update -q
    $sudo apt-get install -y -q clang
fi
# libFuzzer's runtime comes with compiler-rt, packaged per clang version.
probe="$out/probe.cpp"
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe"
if ! clang++ -fsanitize=fuzzer "$probe" -o "$out/probe" 2>/dev/null; then
    major="$(clang++ -dumpversion | cut -d. -f1)"
    $sudo apt-get install -y -q "libclang-rt-$major-dev"
fi
rm -f "$probe" "$out/probe"

core_sources=()
for f in "$root"/src/system/*.cpp; do
    [[ $(basename "$f") == allocation_operators.cpp ]] || core_sources+=("$f")
done
flags=(-std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root/src" -I"$root")

corpus="$root/../shared/corpus"
for t in "${targets[@]}"; do
    echo "== building bitmap_loader_${t}_fuzz"
    clang++ "${flags[@]}" "$root/fuzz/bitmap_loader_${t}_fuzz.cpp" "$root"/src/graphics/*.cpp "${core_sources[@]}" \
        $(pkg-config --libs libpng libjpeg zlib 2>/dev/null || echo -lpng -ljpeg -lz) -lpthread \
        -o "$out/bitmap_loader_${t}_fuzz"
    work="$out/corpus_$t"
    mkdir -p "$work" "$out/findings_$t"
    case "$t" in
        png) cp -n "$corpus"/pngsuite/*.png "$corpus"/png-crashers/*.png "$work"/ 2>/dev/null || true ;;
        jpg) cp -n "$corpus"/jpeg/*.jpg "$work"/ 2>/dev/null || true ;;
        tga)
            # Type 2, 32 bits: a 2 by 1 image with a 3-byte identification field.
            printf '\003\000\002\000\000\000\000\000\000\000\000\000\002\000\001\000\040\000abc\001\002\003\004\005\006\007\010' \
                >"$work/seed.tga" ;;
    esac
    echo "== running bitmap_loader_${t}_fuzz for ${seconds} s"
    (cd "$out/findings_$t" && "$out/bitmap_loader_${t}_fuzz" "$work" -max_total_time="$seconds" \
        -rss_limit_mb=4096 -max_len=65536 -print_final_stats=1 >"$out/fuzz_$t.log" 2>&1) || {
        echo "bitmap_loader_${t}_fuzz found a failure; see $out/fuzz_$t.log and $out/findings_$t/"
        exit 1
    }
    grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$out/fuzz_$t.log" || true
done
echo "no failure found"
