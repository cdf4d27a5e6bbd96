#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs them.
#   bash scripts/fuzz.sh          each target a fixed number of inputs from a
#                                 fixed seed, as the test command does
#   bash scripts/fuzz.sh SECONDS  each target for SECONDS, from a random seed;
#                                 every target runs even when one finds
#                                 something, and each ends with one line:
#                                 executions, new inputs, findings
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DKORVEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build-fuzz
if [ $# -eq 0 ]; then
  cd build-fuzz && exec ctest --output-on-failure -j "$(nproc)"
fi
case "$1" in
  '' | *[!0-9]*)
    echo "fuzz.sh: SECONDS must be a whole number, not '$1'" >&2
    exit 2
    ;;
esac

# Absolute paths throughout: a target must be able to find its seeds and
# write its findings wherever it runs.
root="$PWD"
findings="$root/build-fuzz/fuzz"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# A number libFuzzer's final statistics give; for a run cut short by a
# finding, the executions of its last progress line ("#1234 ...").
final_stat() {
  local value
  value="$(sed -n "s/^stat::$1: *//p" "$2" | tail -n 1)"
  if [ -z "$value" ] && [ "$1" = number_of_executed_units ]; then
    value="$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$2" | tail -n 1)"
  fi
  echo "${value:-unknown}"
}
summary=()
failed=0
for target in session header seen_ids settings_file scrambler; do
  found="$findings/found-fuzz_$target"
  log="$findings/fuzz_$target.log"
  mkdir -p "$found"
  marker="$(mktemp)"
  echo "=== fuzz_$target for $1 s (log: $log)"
  status=0
  "$root/build-fuzz/bin/fuzz_$target" -max_total_time="$1" -max_len=4096 -rss_limit_mb=1024 \
    -print_final_stats=1 -artifact_prefix="$findings/" \
    "$found" "$root/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  executions="$(final_stat number_of_executed_units "$log")"
  added="$(final_stat new_units_added "$log")"
  finds="$(find "$findings" -maxdepth 1 -newer "$marker" \
    \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)"
  rm -f "$marker"
  count=0
  [ -n "$finds" ] && count="$(printf '%s\n' "$finds" | wc -l)"
  # A run that ends badly without leaving a finding (it could not start, or
  # read no input) counts as one: it did not fuzz.
  if [ "$status" -ne 0 ] && [ "$count" -eq 0 ]; then
    count=1
    finds="exit status $status, see $log"
  fi
  line="fuzz_$target: $executions executions, $added new inputs, $count findings"
  [ "$count" -gt 0 ] && line="$line: $(printf '%s' "$finds" | tr '\n' ' ')" && failed=1
  echo "$line"
  summary+=("$line")
done
echo "=== summary"
printf '%s\n' "${summary[@]}"
exit "$failed"
