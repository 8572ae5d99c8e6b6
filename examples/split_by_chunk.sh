#!/usr/bin/env bash
# Splits one comparison into one job per query chunk with GNU parallel and
# joins the results in chunk order. Each job runs `zelk -S k`: the search of
# the whole run restricted to chunk k, except that E-values use the chunk's
# own length as the query length (see the README).
#
#   examples/split_by_chunk.sh query.fa subject.fa out.txt [zelk options...]
#
# ZELK (default: zelk on the PATH) and JOBS (default: one per core) may be
# set; the jobs may also be spread over machines with parallel's -S option.
set -euo pipefail
if [ $# -lt 3 ]; then
  echo "usage: $0 query.fa subject.fa out.txt [zelk options...]" >&2
  exit 2
fi
query=$1 subject=$2 out=$3
shift 3
export ZELK_BIN=${ZELK:-zelk}
WORK=$(mktemp -d)
export WORK
trap 'rm -rf "$WORK"' EXIT

case "$query" in
  *.gz) count=$(gzip -dc "$query" | grep -c '^>') ;;
  *) count=$(grep -c '^>' "$query") ;;
esac

run_one() {
  local k=$1
  shift
  "$ZELK_BIN" "$@" -S "$k" -o "$WORK/$k.out" 2> "$WORK/$k.log"
}
export -f run_one
seq 1 "$count" | parallel --halt now,fail=1 -j "${JOBS:-100%}" run_one {} "$@" "$query" "$subject"

# One header line for the whole result: later chunks' "#" header lines are dropped.
cat "$WORK/1.out" > "$WORK/all"
for k in $(seq 2 "$count"); do grep -v '^#' "$WORK/$k.out" >> "$WORK/all" || true; done
mv "$WORK/all" "$out"
