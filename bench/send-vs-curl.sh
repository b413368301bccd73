#!/usr/bin/env bash
# zup-host send with a large attachment against curl uploading the same size of composed message,
# both to Postfix's smtp-sink on loopback, side by side in one run. Prints medians of 5 runs:
# wall time, peak memory above an idle host, and the longest stall of the host's UI thread.
#   bench/send-vs-curl.sh [BUILD_DIR] [MIB]
set -euo pipefail
build_dir=$(realpath "${1:-build}")
mib=${2:-50}
runs=5

if ! command -v smtp-sink >/dev/null && [ ! -x /usr/sbin/smtp-sink ]; then
    # Only the smtp-sink tool is used; keep the package's daemon from starting.
    guard=""
    if [ ! -e /usr/sbin/policy-rc.d ]; then
        printf '#!/bin/sh\nexit 101\n' > /usr/sbin/policy-rc.d && chmod +x /usr/sbin/policy-rc.d && guard=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends postfix >/dev/null
    [ -n "$guard" ] && rm -f /usr/sbin/policy-rc.d
fi
sink=$(command -v smtp-sink || echo /usr/sbin/smtp-sink)

work=$(mktemp -d)
sink_pid=""
cleanup() {
    [ -n "$sink_pid" ] && kill "$sink_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# smtp-sink drops root rights to the user it is given.
user_option=()
[ "$(id -u)" = 0 ] && user_option=(-u nobody)
"$sink" "${user_option[@]}" -c "127.0.0.1:$port" 1000 >/dev/null 2>&1 &
sink_pid=$!
sleep 0.5

head -c "$((mib * 1024 * 1024))" /dev/urandom > "$work/attachment.bin"
# The message curl sends: the same body and attachment, composed by Python's email package.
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

measure() { # prints "seconds peak-KiB" of one command
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
        cat "$work/stderr" >&2
        return 1
    }
    cat "$work/time"
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

host=(env ZUP_HOST_REPORT_STALLS=1 "$build_dir/bin/zup-host" send --sender bench@example.org
      --server "127.0.0.1:$port" --to sink@example.org --subject bench --body hello --timeout 600)
: > "$work/host" ; : > "$work/idle" ; : > "$work/curl" ; : > "$work/stalls"
for _ in $(seq "$runs"); do
    measure "${host[@]}" >> "$work/idle"
    measure "${host[@]}" --attach "$work/attachment.bin" >> "$work/host"
    grep -o 'longest UI stall: [0-9]*' "$work/stderr" | grep -o '[0-9]*$' >> "$work/stalls" || true
    measure curl -s "smtp://127.0.0.1:$port" --mail-from bench@example.org --mail-rcpt sink@example.org \
        --upload-file "$work/message.eml" >> "$work/curl"
done

host_time=$(cut -d' ' -f1 "$work/host" | median)
curl_time=$(cut -d' ' -f1 "$work/curl" | median)
host_peak=$(cut -d' ' -f2 "$work/host" | median)
idle_peak=$(cut -d' ' -f2 "$work/idle" | median)
stall=$(sort -g "$work/stalls" | tail -1)
attachment_kib=$((mib * 1024))
echo "attachment: $mib MiB, $runs runs, medians"
echo "zup-host send: ${host_time} s   curl: ${curl_time} s   ratio: $(echo "scale=2; $host_time / $curl_time" | bc)"
echo "peak memory above an idle host: $((host_peak - idle_peak)) KiB = $(echo "scale=2; ($host_peak - $idle_peak) / $attachment_kib" | bc) x the attachment"
echo "longest UI stall during a send: ${stall:-unknown} ms"
