#!/usr/bin/env bash
# Gives every fuzz target of a fuzz build (KOVO_FUZZ=ON) a short bounded run: each target's seed
# writer fills its seed folder, then libFuzzer starts from those seeds, the committed seed folders
# and what earlier runs found, with a fixed seed. New inputs go into the build tree's corpus
# folders, crashing inputs into its artifacts folders, and each run works in the build tree's logs
# folder, so whatever else libFuzzer writes (fuzz-N.log of -jobs) stays out of the source tree.
# Fails when any target finds a fault.
#   scripts/run-fuzz.sh BUILD_DIR [NAME...]   (only the named targets when any are given)
# FUZZ_SECONDS (15) and FUZZ_RUNS (500000) bound each run, FUZZ_JOBS (one per core) targets run at once.
set -euo pipefail
fuzz=${1:?usage: run-fuzz.sh BUILD_DIR [NAME...]}
shift
seconds=${FUZZ_SECONDS:-15}
runs=${FUZZ_RUNS:-500000}
jobs=${FUZZ_JOBS:-$(nproc)}
[ -d "$fuzz" ] || { echo "no build folder $fuzz" >&2; exit 1; }
fuzz=$(cd "$fuzz" && pwd)
manifest="$fuzz/fuzz-targets.txt"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
[ -f "$manifest" ] || { echo "no $manifest: configure the fuzz build first" >&2; exit 1; }

# One target: name, binary, seed writer ("-": none), seed folders (":"-separated, "-": none), flags.
run_target() {
  local name=$1 binary=$2 writer=$3 seeds=$4 options=$5
  local corpus="$fuzz/corpus/$name" written="$fuzz/seeds/$name" artifacts="$fuzz/artifacts/$name"
  local log="$fuzz/logs/$name.log"
  mkdir -p "$corpus" "$written" "$artifacts" "$fuzz/logs"
  local inputs=("$corpus")
  : >"$log"
  if [ "$writer" != "-" ]; then
    "$writer" "$written" >>"$log" 2>&1 || { echo "$name: seed writer failed"; cat "$log"; return 1; }
    inputs+=("$written")
  fi
  if [ "$seeds" != "-" ]; then
    local folders
    IFS=: read -ra folders <<<"$seeds"
    inputs+=("${folders[@]}")
  fi
  local flags
  read -ra flags <<<"$options"
  if (cd "$fuzz/logs" && "$binary" -seed=1 -runs="$runs" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "${flags[@]}" "${inputs[@]}") >>"$log" 2>&1; then
    echo "$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs, no fault"
  else
    echo "$name: FAULT (crash input in $artifacts)"
    tail -n 60 "$log"
    return 1
  fi
}

failed=0
running=0
while IFS=$'\t' read -r name binary writer seeds options; do
  [ -n "$name" ] || continue
  if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then continue; fi
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  run_target "$name" "$binary" "$writer" "$seeds" "$options" &
  running=$((running + 1))
done <"$manifest"
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
