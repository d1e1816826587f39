#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build folder (see `make fuzz`) for a number of seconds, a few
# at a time. Each starts from its committed seed corpus and keeps what it finds in
# <build>/fuzz/<target>/: its new inputs, its log, and any input that upset it. Prints each
# target's executions and findings; fails when any target found something.
#   tools/fuzz.sh BUILD SECONDS JOBS [TARGET...]
set -uo pipefail
build=${1:?build folder}
seconds=${2:-600}
jobs=${3:-4}
shift 3 2>/dev/null || shift $#
list="$build/fuzz_targets.txt"
[[ -f "$list" ]] || { echo "no $list: run make fuzz first" >&2; exit 1; }

run_one() {
    local name=$1 program=$2 corpus=$3 maxlen=$4 seconds=$5 out=$6
    local dir="$out/$name"
    mkdir -p "$dir/corpus" "$dir/findings"
    # A target without seeds starts from nothing and never reaches what lies behind a valid input.
    if [[ -z "$(find "$corpus" -type f -print -quit 2>/dev/null)" ]]; then
        echo "no seed corpus at $corpus" >"$dir/log"
        return
    fi
    "$program" "$dir/corpus" "$corpus" -max_total_time="$seconds" -timeout=30 -max_len="$maxlen" \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/findings/" \
        >"$dir/log" 2>&1
}
export -f run_one

out="$build/fuzz"
mkdir -p "$out"
while read -r name program corpus maxlen; do
    [[ -z "$name" ]] && continue
    if [[ $# -gt 0 ]] && ! printf '%s\n' "$@" | grep -qx "$name"; then
        continue
    fi
    printf '%s\0%s\0%s\0%s\0' "$name" "$program" "$corpus" "${maxlen:-4096}"
done <"$list" | xargs -0 -n 4 -P "$jobs" bash -c 'run_one "$0" "$1" "$2" "$3" '"$seconds $out"

status=0
while read -r name program corpus maxlen; do
    [[ -z "$name" || ! -f "$out/$name/log" ]] && continue
    if [[ $# -gt 0 ]] && ! printf '%s\n' "$@" | grep -qx "$name"; then
        continue
    fi
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$out/$name/log" | grep -o '[0-9]*$')
    # libFuzzer tells how many files it found in each folder it was given; the seeds are the last.
    seeds=$(grep -o '[0-9]* files found in '"$corpus" "$out/$name/log" | head -n 1 | grep -o '^[0-9]*')
    findings=$(ls "$out/$name/findings" | wc -l)
    printf '%-24s %12s executions  %5s seeds  %s findings\n' "$name" "${runs:-?}" "${seeds:-0}" \
        "$findings"
    [[ "$findings" -eq 0 && -n "$runs" && "${seeds:-0}" -gt 0 ]] || status=1
done <"$list"
exit $status
