#!/usr/bin/env bash
# Builds the program-load fuzz target with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer into its own build tree and runs it for a bounded time, seeded with the
# program fixtures and the regression inputs of tests/fixtures/fuzz.
#   run_program_load_fuzz.sh SOURCE_DIR FUZZ_BUILD_DIR [SECONDS]
# TEVRIN_FUZZ_SECONDS overrides the time (e.g. 300 for a longer run by hand). A crash leaves its
# input in FUZZ_BUILD_DIR/findings: add it to tests/fixtures/fuzz with its expected code.
set -euo pipefail

source_dir=$1
build_dir=$2
seconds=${TEVRIN_FUZZ_SECONDS:-${3:-60}}

cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTEVRIN_SANITIZE=ON -DTEVRIN_FUZZ=ON >/dev/null
cmake --build "$build_dir" --target program_load_fuzz --parallel 4 >/dev/null

corpus="$build_dir/corpus"
seeds="$build_dir/seeds"
findings="$build_dir/findings"
rm -rf "$seeds"
mkdir -p "$corpus" "$seeds" "$findings"
for file in "$source_dir"/tests/fixtures/sh/* "$source_dir"/tests/fixtures/fuzz/*; do
  if [ -f "$file" ] && [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = "7f454c46" ]; then
    cp "$file" "$seeds/"
  fi
done

export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
"$build_dir/tests/program_load_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds"
