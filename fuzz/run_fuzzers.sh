#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a given time on its corpus, one after the other.
#
# Usage:
#   fuzz/run_fuzzers.sh SECONDS [TARGET...]
#
#   SECONDS   run time of each target
#   TARGET    s7_response_fuzz, profile_fuzz, decode_fuzz (default: all three, in that order)
#
# Environment:
#   BUILD_DIR   build directory (default: build-fuzz beside this script's parent, the repository)
#   JOBS        build parallelism (default 2)
#   NO_MERGE=1  leave the committed corpus as it is
#
# Needs clang and the clang runtime with libFuzzer (clang 14: packages clang-14 and
# libclang-rt-14-dev). The build is
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKELVARN_FUZZ=ON -DKELVARN_TESTS=OFF
#       -DCMAKE_BUILD_TYPE=RelWithDebInfo
# and the targets carry AddressSanitizer and UndefinedBehaviorSanitizer.
#
# Each target runs in one process (-jobs=1 -workers=1) in a scratch copy of its corpus
# fuzz/corpus/<target>/, with the dictionary fuzz/dict/<target>.dict when there is one. Afterwards
# the scratch corpus is merged into a minimal set (-merge=1) that replaces fuzz/corpus/<target>/,
# so the committed corpus only grows by inputs that add coverage. Crashes, leaks and failed checks
# are kept as BUILD_DIR/fuzz-artifacts/<target>-crash-*; reproduce one with
#   BUILD_DIR/bin/<target> BUILD_DIR/fuzz-artifacts/<target>-crash-...
# The script prints the executions per target and exits non-zero when any target found a fault.
set -euo pipefail

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ ]]; then
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
fi
seconds=$1
shift
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(s7_response_fuzz profile_fuzz decode_fuzz)

fuzz_dir=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$fuzz_dir")
build=${BUILD_DIR:-$root/build-fuzz}
jobs=${JOBS:-2}

# Longest input per target: a few frames of the largest PDU a controller grants; a profile just
# over the 1026 entries the table holds; one entry text well past the 99-byte cuts and the 256
# bytes of a String.
max_len_of() {
  case $1 in
    s7_response_fuzz) echo 2048 ;;
    profile_fuzz) echo 8192 ;;
    decode_fuzz) echo 512 ;;
    *) echo "unknown target: $1" >&2; exit 2 ;;
  esac
}
for target in "${targets[@]}"; do max_len_of "$target" >/dev/null; done

# Extra flags of the corpus merge. A profile's line loop runs once per line, so its hit-count
# features keep hundreds of multi-kilobyte profiles; the committed profile corpus keeps what
# covers new edges (some tens of files), and the counts come back within seconds of a run.
merge_flags_of() {
  case $1 in
    profile_fuzz) echo -use_counters=0 ;;
    *) echo ;;
  esac
}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DKELVARN_FUZZ=ON -DKELVARN_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "${targets[@]}" -j "$jobs"

artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"
summary=()
failed=0
for target in "${targets[@]}"; do
  max_len=$(max_len_of "$target")
  corpus=$fuzz_dir/corpus/$target
  work=$build/fuzz-work/$target
  rm -rf "$work"
  mkdir -p "$work/corpus" "$corpus"
  cp -a "$corpus/." "$work/corpus/"
  dict=()
  [[ -f $fuzz_dir/dict/$target.dict ]] && dict=(-dict="$fuzz_dir/dict/$target.dict")

  echo "=== $target: ${seconds}s, max_len $max_len"
  # With -jobs the fuzzing process writes its log to fuzz-0.log in the current directory; the
  # controlling process repeats it when the job ends.
  status=0
  (cd "$work" && "$build/bin/$target" -jobs=1 -workers=1 -max_total_time="$seconds" \
    -max_len="$max_len" -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "${dict[@]}" corpus) >"$work/run.log" 2>&1 || status=$?
  log=$work/fuzz-0.log
  grep -E '(INITED|DONE|^stat::|ERROR|SUMMARY|check failed|Test unit written)' "$log" || true
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [[ $status -ne 0 ]] || grep -qE '^(==[0-9]+==ERROR|SUMMARY: |.*check failed)' "$log"; then
    failed=1
    summary+=("$target: FAULT after ${executions:-?} executions (see $log, $artifacts)")
    continue
  fi

  if [[ ${NO_MERGE:-0} != 1 ]]; then
    merged=$work/merged
    mkdir -p "$merged"
    # shellcheck disable=SC2046
    "$build/bin/$target" -merge=1 -max_len="$max_len" $(merge_flags_of "$target") \
      "$merged" "$corpus" "$work/corpus" \
      >"$work/merge.log" 2>&1
    rm -f "$corpus"/*
    cp -a "$merged/." "$corpus/"
  fi
  files=$(find "$corpus" -type f | wc -l)
  summary+=("$target: ${seconds}s, ${executions:-?} executions, corpus $files files")
done

echo "=== Summary"
printf '%s\n' "${summary[@]}"
exit $failed
