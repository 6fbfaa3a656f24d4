#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${BUILD_DIR:-build/test}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOVO_SANITIZE=ON -DKOVO_BUILD_TESTS=ON
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The fuzz targets are libFuzzer binaries built with clang; a short run over the seed inputs checks
# that they build and run. Longer fuzzing is done by hand with the same binaries.
if command -v clang++ >/dev/null 2>&1; then
  fuzz=${FUZZ_BUILD_DIR:-build/fuzz}
  cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DKOVO_FUZZ=ON -DKOVO_BUILD_TESTS=OFF -DKOVO_BUILD_BENCH=OFF >/dev/null
  cmake --build "$fuzz" --target zpaq_fuzz
  # libFuzzer saves new inputs into its first corpus folder: keep them in the build tree.
  mkdir -p "$fuzz/corpus/zpaq"
  "$fuzz/bundle/zpaq/zpaq_fuzz" -seed=1 -runs=2000 -max_total_time=30 -max_len=8192 "$fuzz/corpus/zpaq" bundle/zpaq/tests/vectors
  cmake --build "$fuzz" --target movie_fuzz
  source/platform/ios/fuzz/make_seeds.sh "$fuzz/seeds/movie"
  mkdir -p "$fuzz/corpus/movie"
  "$fuzz/source/platform/ios/movie_fuzz" -seed=1 -runs=1000 -max_total_time=10 -max_len=16384 -rss_limit_mb=1024 \
    "$fuzz/corpus/movie" "$fuzz/seeds/movie"
  cmake --build "$fuzz" --target model_fuzz anim_fuzz
  mkdir -p "$fuzz/corpus/model" "$fuzz/corpus/anim"
  "$fuzz/engine/scene/model_fuzz" -seed=1 -runs=100000 -max_total_time=30 -max_len=8192 "$fuzz/corpus/model" engine/scene/fuzz/seeds
  "$fuzz/engine/anim/anim_fuzz" -seed=1 -runs=100000 -max_total_time=30 -max_len=4096 "$fuzz/corpus/anim" engine/anim/fuzz/seeds
  cmake --build "$fuzz" --target remote_reply_fuzz
  mkdir -p "$fuzz/corpus/remote_reply"
  "$fuzz/engine/stream/remote_reply_fuzz" -seed=1 -runs=20000 -max_total_time=20 -max_len=4096 "$fuzz/corpus/remote_reply" \
    engine/stream/fuzz/seeds
  cmake --build "$fuzz" --target viewer_message_fuzz
  mkdir -p "$fuzz/corpus/viewer_message"
  "$fuzz/engine/core/viewer_message_fuzz" -seed=1 -runs=20000 -max_total_time=20 -max_len=4096 \
    "$fuzz/corpus/viewer_message" engine/core/fuzz/seeds
fi

cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 300
