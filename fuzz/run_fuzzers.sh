#!/usr/bin/env bash
# Runs the libFuzzer targets (all, or the ones named) for a fixed time:
#   fuzz/run_fuzzers.sh BUILD_DIR SECONDS [TARGET...]
# With FUZZ_WORKERS=N (N > 1) each target runs on N processes in libFuzzer's
# fork mode and goes on after a fault, keeping every faulty input, as long
# runs should; without it a target stops at its first fault. Each target starts from the seeds in fuzz/corpus/<target> plus what earlier
# runs found (kept in BUILD_DIR/fuzz-corpus/<target>, never in the source
# tree). A crash, a failed check, a leak, a hang (-timeout) or running out of
# memory (-rss_limit_mb) stops the target; its input is left in
# BUILD_DIR/fuzz-artifacts/ and the script ends with status 1 after running
# the other targets. Keep such an input in tests/regression/data/ with a
# test that runs it.
set -uo pipefail

build="${1:?usage: run_fuzzers.sh BUILD_DIR SECONDS [TARGET...]}"
seconds="${2:?usage: run_fuzzers.sh BUILD_DIR SECONDS [TARGET...]}"
shift 2
only=("$@")
workers="${FUZZ_WORKERS:-1}"
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "$build" && pwd)"

# target name, extra libFuzzer options
targets=(
  "fasta_reader_fuzzer -max_len=65536"
  "command_line_fuzzer -max_len=4096 -dict=$here/command_line.dict"
  "search_fuzzer -max_len=4096 -close_fd_mask=3"
)

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=0
for entry in "${targets[@]}"; do
  read -r name options <<<"$entry"
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " =~ " $name " ]]; then continue; fi
  if [ "$workers" -gt 1 ]; then
    options+=" -fork=$workers -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1"
  fi
  binary="$build/fuzz/$name"
  if [ ! -x "$binary" ]; then
    echo "run_fuzzers: $binary is missing" >&2
    failed=1
    continue
  fi
  corpus="$build/fuzz-corpus/${name%_fuzzer}"
  artifacts="$build/fuzz-artifacts/${name%_fuzzer}/"
  mkdir -p "$corpus" "$artifacts"
  echo "=== $name for ${seconds}s"
  # Faults only: libFuzzer also keeps the inputs slower than 10 s (slow-unit-*).
  faults() { find "$artifacts" -type f ! -name 'slow-unit-*' | wc -l; }
  before=$(faults)
  # shellcheck disable=SC2086
  "$binary" $options -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$artifacts" \
      "$corpus" "$here/corpus/${name%_fuzzer}" 2>"$build/fuzz-$name.log"
  status=$?
  after=$(faults)
  if [ "$status" -ne 0 ] || [ "$after" -gt "$before" ]; then
    echo "run_fuzzers: $name failed; input in $artifacts, log in $build/fuzz-$name.log" >&2
    tail -n 60 "$build/fuzz-$name.log" >&2
    failed=1
  else
    grep -E "^stat::number_of_executed_units|^Done|^#[0-9]+.*(DONE|cov:)" "$build/fuzz-$name.log" | tail -n 2
  fi
done
exit "$failed"
