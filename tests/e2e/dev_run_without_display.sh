#!/usr/bin/env bash
# `./dev run` on a machine without a display: it says that a display is needed and how to use
# a virtual one, builds nothing, and exits with an error.
set -u
dev=$1
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM BUILD_DIR=/nonexistent/build \
    "$dev" run 2>&1)
rc=$?
echo "$out"
[ "$rc" -eq 1 ] || { echo "exit code $rc, expected 1"; exit 1; }
grep -q 'needs a display' <<<"$out" || { echo "no word about the display"; exit 1; }
grep -q 'xvfb-run -a ./dev run' <<<"$out" || { echo "no xvfb-run hint"; exit 1; }
[ ! -e /nonexistent/build ] || { echo "it built"; exit 1; }
