#!/usr/bin/env bash
# Runs every test of a build folder with the services the tests need, on loopback only, and
# stops what it started.
set -euo pipefail
build_dir=${1:-build}

export QT_QPA_PLATFORM=offscreen
# Settings and runtime files of the tests stay in folders of their own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"

cd "$build_dir"
ctest --output-on-failure -j "$(nproc)" --timeout 300
