#!/usr/bin/env bash
# Peak resident memory of zup-host delivering a message with a large attachment, above the same
# host delivering one without: a plain send, and the outbox's two steps (send --queue, then
# outbox flush) apart. aiosmtpd on loopback receives. Prints medians of RUNS runs, in KiB.
#   bench/send-memory.sh [BUILD_DIR] [MIB] [RUNS]
# send_memory_above_idle BUILD_DIR MIB prints only the plain send's figure, for other scripts.
set -euo pipefail
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# Peak KiB of one command; its output goes to the log.
peak_kib() {
    local log=$1
    shift
    /usr/bin/time -f "%M" -o "$log.time" "$@" >>"$log" 2>&1 || {
        cat "$log" >&2
        return 1
    }
    cat "$log.time"
}

# Runs the measurements in a private home with a private aiosmtpd; sets idle, send, queue, flush.
measure_send_memory() {
    local build_dir=$1 mib=$2 runs=${3:-3}
    local work
    work=$(mktemp -d)
    local sink_fifo=$work/sink-input
    mkfifo "$sink_fifo"
    mkdir -p "$work/received"
    # The sink stops when its standard input closes: the descriptor held below.
    /usr/bin/python3 "$here/../tests/support/smtp_sink.py" "$work/received" --unlimited <"$sink_fifo" >"$work/port" &
    local sink_pid=$!
    exec {hold}>"$sink_fifo"
    for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
    local port
    port=$(head -1 "$work/port")
    head -c "$((mib * 1024 * 1024))" /dev/urandom >"$work/attachment.bin"

    local host=(env XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen
        "$build_dir/bin/zup-host")
    local message=(send --sender bench@example.org --server "127.0.0.1:$port" --to sink@example.org
        --subject bench --body hello --timeout 600)
    : >"$work/idle"; : >"$work/send"; : >"$work/queue"; : >"$work/flush"
    for _ in $(seq "$runs"); do
        peak_kib "$work/log" "${host[@]}" "${message[@]}" >>"$work/idle"
        peak_kib "$work/log" "${host[@]}" "${message[@]}" --attach "$work/attachment.bin" >>"$work/send"
        # Older builds know no outbox: those figures stay empty.
        if peak_kib "$work/log" "${host[@]}" "${message[@]}" --attach "$work/attachment.bin" --queue >"$work/one" 2>/dev/null; then
            cat "$work/one" >>"$work/queue"
            peak_kib "$work/log" "${host[@]}" outbox flush >>"$work/flush"
        fi
    done
    exec {hold}>&-
    wait "$sink_pid" 2>/dev/null || true
    idle=$(median <"$work/idle")
    send=$(median <"$work/send")
    queue=$( [ -s "$work/queue" ] && median <"$work/queue" || echo "")
    flush=$( [ -s "$work/flush" ] && median <"$work/flush" || echo "")
    rm -rf "$work"
}

send_memory_above_idle() {
    measure_send_memory "$(realpath "$1")" "$2" 3
    echo $((send - idle))
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    build_dir=$(realpath "${1:-build}")
    mib=${2:-50}
    runs=${3:-3}
    measure_send_memory "$build_dir" "$mib" "$runs"
    echo "attachment: $mib MiB, $runs runs, medians of peak resident memory"
    echo "idle host (send without attachment): $idle KiB"
    echo "zup-host send: $send KiB, $((send - idle)) KiB above idle"
    if [ -n "$queue" ]; then
        echo "zup-host send --queue: $queue KiB, $((queue - idle)) KiB above idle"
        echo "zup-host outbox flush: $flush KiB, $((flush - idle)) KiB above idle"
    fi
fi
