#!/usr/bin/env bash
# Runs every test of a build folder with the services the tests need, on loopback only, and
# stops what it started. Arguments after the build folder go to ctest.
set -euo pipefail
build_dir=${1:-build}
shift || true

export QT_QPA_PLATFORM=offscreen
# Settings and runtime files of the tests stay in folders of their own.
work=$(mktemp -d)
sound_server_pid=

stop_sound_server() {
    [ -n "$sound_server_pid" ] || return 0
    kill "$sound_server_pid" 2>/dev/null || return 0
    for _ in $(seq 50); do
        kill -0 "$sound_server_pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$sound_server_pid" 2>/dev/null || true
}
trap 'stop_sound_server; rm -rf "$work"' EXIT

export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

# A private sound server, reached only through the unix socket in $XDG_RUNTIME_DIR. Two null
# sinks and a loopback keep it running in real time; its default source ("mic") hears what is
# played to its default sink, so the voice tests can record what they play.
start_sound_server() {
    command -v pulseaudio >/dev/null && command -v pactl >/dev/null || return 1
    pulseaudio --daemonize=yes --exit-idle-time=-1 --disallow-exit=yes -n \
        --log-target="file:$work/pulse.log" \
        --load=module-native-protocol-unix \
        --load="module-null-sink sink_name=nullsink" \
        --load="module-null-sink sink_name=blackhole" \
        --load="module-loopback source=nullsink.monitor sink=blackhole latency_msec=20 source_dont_move=true sink_dont_move=true" \
        --load="module-remap-source master=nullsink.monitor source_name=mic" \
        2>>"$work/pulse.log" || return 1
    sound_server_pid=$(cat "$XDG_RUNTIME_DIR/pulse/pid" 2>/dev/null) || return 1
    export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
    pactl set-default-sink nullsink && pactl set-default-source mic
}
if start_sound_server; then
    export ZUP_TEST_SOUND_SERVER=1
else
    echo "run-tests: no private sound server could be started; the tests that need one skip" >&2
    [ -f "$work/pulse.log" ] && cat "$work/pulse.log" >&2
    stop_sound_server
    sound_server_pid=
    unset PULSE_SERVER
fi

cd "$build_dir"
ctest --output-on-failure -j "$(nproc)" --timeout 300 "$@"
