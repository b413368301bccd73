#!/usr/bin/env bash
# zup-host send with a large attachment against curl uploading the same message (the same body and
# attachment, composed beforehand by Python's email package), both to Postfix's smtp-sink on
# loopback (a fast sink: it accepts DATA and discards it), side by side in one run. Prints medians
# over the runs: wall time and the ratio, peak memory above an idle host (the same send without the
# attachment), the longest stall of the host's UI thread, and where the host's time goes before
# the first byte of the message and after it.
#   bench/send-vs-curl.sh [BUILD_DIR] [MIB] [RUNS]
set -euo pipefail
build_dir=$(realpath "${1:-build}")
mib=${2:-50}
runs=${3:-5}
sudo=$([ "$(id -u)" = 0 ] || echo sudo)

install() {
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "$@" >/dev/null
}
[ -x /usr/bin/time ] || install time
command -v curl >/dev/null || install curl
command -v bc >/dev/null || install bc
if ! command -v smtp-sink >/dev/null && [ ! -x /usr/sbin/smtp-sink ]; then
    # Only the smtp-sink tool is used; keep the package's daemon from starting.
    guard=""
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        printf '#!/bin/sh\nexit 101\n' | $sudo tee /usr/sbin/policy-rc.d >/dev/null
        $sudo chmod +x /usr/sbin/policy-rc.d
        guard=1
    fi
    install postfix
    [ -n "$guard" ] && $sudo rm -f /usr/sbin/policy-rc.d
fi
sink=$(command -v smtp-sink || echo /usr/sbin/smtp-sink)

work=$(mktemp -d)
sink_pid=""
cleanup() {
    [ -n "$sink_pid" ] && kill "$sink_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# The host's settings and runtime files stay out of the user's.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# smtp-sink drops root rights to the user it is given.
user_option=()
[ "$(id -u)" = 0 ] && user_option=(-u nobody)
"$sink" "${user_option[@]}" -c "127.0.0.1:$port" 1000 >/dev/null 2>&1 &
sink_pid=$!
sleep 0.5

head -c "$((mib * 1024 * 1024))" /dev/urandom > "$work/attachment.bin"
/usr/bin/python3 - "$work/attachment.bin" "$work/message.eml" <<'PY'
import sys
from email.message import EmailMessage
from email import policy
message = EmailMessage(policy=policy.SMTP)
message["From"] = "bench@example.org"
message["To"] = "sink@example.org"
message["Subject"] = "bench"
message.set_content("hello\r\n")
with open(sys.argv[1], "rb") as attachment:
    message.add_attachment(attachment.read(), maintype="application", subtype="octet-stream",
                           filename="attachment.bin")
with open(sys.argv[2], "wb") as out:
    out.write(message.as_bytes())
PY

measure() { # appends "seconds peak-KiB" of one command to the file $1; its stderr stays in $work/stderr
    local out=$1
    shift
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
        cat "$work/stderr" >&2
        return 1
    }
    cat "$work/time" >> "$out"
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# "zup-host: timeline ms: qt 1 plugin 12 ..." -> one "stage ms" line per stage, appended to $1.
timeline() {
    grep -o 'timeline ms:.*' "$work/stderr" | cut -d: -f2 | xargs -n2 >> "$1"
}
stage() { # median ms of one stage in a timeline file
    awk -v s="$2" '$1 == s { print $2 }' "$1" | median
}

host=(env ZUP_HOST_REPORT_STALLS=1 ZUP_HOST_REPORT_STARTUP=1 "$build_dir/bin/zup-host" send
      --sender bench@example.org --server "127.0.0.1:$port" --to sink@example.org --subject bench
      --body hello --timeout 600)
for file in host idle curl stalls host.timeline idle.timeline exec; do : > "$work/$file"; done
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for _ in $(seq "$runs"); do
    # The process's start and end alone: the command line is refused before Qt starts.
    start=$EPOCHREALTIME
    "$build_dir/bin/zup-host" nothing 2>/dev/null || true
    echo "($EPOCHREALTIME - $start) * 1000" | bc >> "$work/exec"
    measure "$work/idle" "${host[@]}"
    timeline "$work/idle.timeline"
    measure "$work/host" "${host[@]}" --attach "$work/attachment.bin"
    timeline "$work/host.timeline"
    grep -o 'longest UI stall: [0-9]*' "$work/stderr" | grep -o '[0-9]*$' >> "$work/stalls" || true
    measure "$work/curl" curl -s "smtp://127.0.0.1:$port" --mail-from bench@example.org \
        --mail-rcpt sink@example.org --upload-file "$work/message.eml"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

host_time=$(cut -d' ' -f1 "$work/host" | median)
curl_time=$(cut -d' ' -f1 "$work/curl" | median)
idle_time=$(cut -d' ' -f1 "$work/idle" | median)
host_peak=$(cut -d' ' -f2 "$work/host" | median)
idle_peak=$(cut -d' ' -f2 "$work/idle" | median)
curl_peak=$(cut -d' ' -f2 "$work/curl" | median)
stall=$(median < "$work/stalls")
stall_max=$(sort -g "$work/stalls" | tail -1)
attachment_kib=$((mib * 1024))
h=$work/host.timeline
i=$work/idle.timeline
exec_ms=$(median < "$work/exec")
ms() { printf '%6.0f ms' "$1"; }
echo "attachment: $mib MiB; message $(($(stat -c %s "$work/message.eml") / 1024)) KiB as curl sends it;" \
     "$runs runs, medians; sink: smtp-sink on 127.0.0.1; load average before: $load_before, after: $load_after"
echo "zup-host send: ${host_time} s   curl: ${curl_time} s   ratio: $(echo "scale=2; $host_time / $curl_time" | bc)" \
     "  (zup-host without the attachment: ${idle_time} s)"
echo "peak memory above an idle host: $((host_peak - idle_peak)) KiB = $(echo "scale=2; ($host_peak - $idle_peak) / $attachment_kib" | bc) x the attachment" \
     "  (idle host: $idle_peak KiB, curl: $curl_peak KiB)"
echo "longest UI stall during a send: ${stall:-unknown} ms (median of the runs; the worst run: ${stall_max:-unknown} ms)"
echo "zup-host's time, from the process's start (medians of the stages' ends, with the attachment):"
echo "  process start and exit alone (exec, linking, refused command line): $(ms "$exec_ms")"
echo "  Qt's start (QApplication, from main):                   $(ms "$(stage "$h" qt)")"
echo "  loading the plug-in and InitZUPEmail:                   $(ms "$(echo "$(stage "$h" plugin) - $(stage "$h" qt)" | bc)")"
echo "  opening the window without an attachment (build, send): $(ms "$(echo "$(stage "$i" window) - $(stage "$i" open)" | bc)")"
echo "  opening it with the attachment (+ read, encode, compose): $(ms "$(echo "$(stage "$h" window) - $(stage "$h" open)" | bc)")"
echo "  window open to the first byte of the message (connect, SMTP): $(ms "$(echo "$(stage "$h" first-byte) - $(stage "$h" window)" | bc)")"
echo "  the message's text:                                     $(ms "$(echo "$(stage "$h" all-sent) - $(stage "$h" first-byte)" | bc)")"
echo "  last byte to the outcome (final reply, window closed):  $(ms "$(echo "$(stage "$h" end) - $(stage "$h" all-sent)" | bc)")"
echo "  outcome to the process's end (unload, exit), by difference: $(ms "$(echo "$host_time * 1000 - $(stage "$h" end) - $exec_ms" | bc)")"
