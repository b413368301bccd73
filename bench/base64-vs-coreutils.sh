#!/usr/bin/env bash
# zup-base64 against GNU base64 -w 76 and cat, each reading the same file of random data and
# writing to a pipe, side by side in one run. Prints, per tool, the median whole-process wall and
# CPU time over the runs and the peak memory (and zup-base64's above its start-up); then the
# ratios against the goals.
#   bench/base64-vs-coreutils.sh [BUILD_DIR] [MIB] [RUNS]
set -euo pipefail
build_dir=$(realpath "${1:-build}")
mib=${2:-256}
runs=${3:-7}
tool="$build_dir/bin/zup-base64"
[ -x "$tool" ] || { echo "no $tool: build with ZUP_BUILD_BENCH=ON" >&2; exit 2; }

if [ ! -x /usr/bin/time ]; then
    sudo=$([ "$(id -u)" = 0 ] || echo sudo)
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends time >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c "$((mib * 1024 * 1024))" /dev/urandom > "$work/input.bin"
: > "$work/empty.bin"

# The same text as base64 -w 76, but when the last line is full the attachment text has one
# more line feed (an empty file gives one line feed).
reference() {
    base64 -w 76 "$1"
    if [ $(($(stat -c %s "$1") % 57)) = 0 ]; then echo; fi
}
cmp -s <("$tool" "$work/input.bin") <(reference "$work/input.bin") ||
    { echo "zup-base64 and base64 -w 76 differ" >&2; exit 1; }

# Appends "wall cpu peak-KiB" of one command whose output a reader drains through a pipe.
measure() {
    local into=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" | cat >/dev/null
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time" >> "$into"
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
column() { cut -d' ' -f"$2" "$work/$1" | median; }

cat "$work/input.bin" >/dev/null # into the page cache before the first run
: > "$work/zup"; : > "$work/base64"; : > "$work/cat"; : > "$work/idle"
for _ in $(seq "$runs"); do
    measure "$work/zup" "$tool" "$work/input.bin"
    measure "$work/base64" base64 -w 76 "$work/input.bin"
    measure "$work/cat" cat "$work/input.bin"
    measure "$work/idle" "$tool" "$work/empty.bin"
done

echo "$mib MiB of random data to a pipe, $runs runs, medians (wall s, CPU s, peak KiB)"
for name in zup base64 cat; do
    printf '%-14s %6s s %6s s CPU %8s KiB\n' "$name" "$(column "$name" 1)" "$(column "$name" 2)" \
        "$(column "$name" 3)"
done
echo "zup-base64 peak above its own run on an empty file (libraries, start-up):" \
    "$(($(column zup 3) - $(column idle 3))) KiB"
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "base64 / zup-base64: wall $(ratio "$(column base64 1)" "$(column zup 1)"), CPU $(ratio \
    "$(column base64 2)" "$(column zup 2)") (goal: at least 3)"
echo "zup-base64 / cat:    wall $(ratio "$(column zup 1)" "$(column cat 1)"), CPU $(ratio \
    "$(column zup 2)" "$(column cat 2)") (goal: at most 2)"
