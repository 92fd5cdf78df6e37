#!/usr/bin/env bash
# scripts/audio-server against real servers: it starts a server that answers, stops
# it with everything it started, and never signals a process it did not start,
# even when a pid file names one (a stale file after a reboot, or another build's
# server).
#   audio_server_test.sh AUDIO_SERVER_SCRIPT WORK_DIR
set -uo pipefail
script=$1
work=$2
a=$work/a
b=$work/b
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# running PID: the process runs and is not a zombie.
running() {
    [ -n "$(tr -d '\0' 2>/dev/null <"/proc/$1/cmdline")" ]
}
decoys=()
cleanup() {
    for pid in "${decoys[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    "$script" stop "$a" >/dev/null 2>&1
    "$script" stop "$b" >/dev/null 2>&1
}
trap cleanup EXIT
rm -rf "$work"
mkdir -p "$work"

# Start: the server answers on its socket.
"$script" start "$a" >/dev/null || fail "server A did not start"
PULSE_SERVER=unix:$a/native timeout 5 pactl info >/dev/null 2>&1 || fail "server A does not answer"
started=()
for f in server keepalive-in keepalive-out; do started+=("$(cat "$a/$f.pid")"); done

# Stop: the server and its recorders are gone, and so is the socket.
"$script" stop "$a" || fail "stopping A failed"
for pid in "${started[@]}"; do
    running "$pid" && fail "process $pid of server A still runs after stop"
done
[ -e "$a/native" ] && fail "server A's socket is left behind"

# Stale pid files that name other processes: one that merely looks like a server
# (named pulseaudio), and the running server of another directory.
"$script" start "$b" >/dev/null || fail "server B did not start"
b_server=$(cat "$b/server.pid")
(exec -a pulseaudio sleep 300) &
decoys+=($!)
decoy=$!
mkdir -p "$a"
echo "$decoy" >"$a/server.pid"
echo "$b_server" >"$a/keepalive-in.pid"
cat "$b/keepalive-out.pid" >"$a/keepalive-out.pid"
"$script" stop "$a" || fail "stopping A with stale pid files failed"
running "$decoy" || fail "stop signalled an unrelated process named pulseaudio"
running "$b_server" || fail "stop of A ended server B"
running "$(cat "$b/keepalive-out.pid")" || fail "stop of A ended a recorder of server B"
PULSE_SERVER=unix:$b/native timeout 5 pactl info >/dev/null 2>&1 || fail "server B no longer answers"
[ -e "$a/server.pid" ] && fail "the stale pid file is left behind"

[ "$failures" -eq 0 ] && echo "audio-server: all cases passed"
[ "$failures" -eq 0 ]
