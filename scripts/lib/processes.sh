# shellcheck shell=bash
# The background processes of the scripts: starting them, and stopping them again,
# only them, and waiting for a condition. Sourced by scripts/audio-server,
# scripts/pipewire-server, scripts/a11y-session, scripts/run and scripts/screenshot.
#
# A pid file may outlive its process (after a reboot, say) or name another folder's
# server, and a process id is reused. So a process counts as ours only when it runs
# the program we started and carries our mark: a NAME=VALUE in its environment that
# names the script's own folder (a runtime directory, a server address).

# alive PID: the process runs (a zombie that nobody has reaped yet does not count).
alive() {
    local state
    [ -n "${1:-}" ] || return 1
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [[ $state != Z* ]]
}

# ours PID PROGRAM MARK: PID runs PROGRAM (its command name, which the kernel cuts
# to 15 characters) and was started with MARK in its environment.
ours() {
    alive "$1" || return 1
    [ "$(ps -o comm= -p "$1" 2>/dev/null)" = "${2:0:15}" ] || return 1
    grep -qzxF -- "$3" "/proc/$1/environ" 2>/dev/null
}

# ended PID: the process does not run (any more).
ended() {
    ! alive "$1"
}

# gone PID TENTHS: waits up to TENTHS tenths of a second for PID to end; false
# when it still runs.
gone() {
    wait_for "$2" ended "$1"
}

# stop_pid FILE PROGRAM MARK: ends the process whose id FILE holds, if it is ours
# (see ours), waits for it, and removes FILE.
stop_pid() {
    local file=$1 program=$2 mark=$3 pid
    [ -f "$file" ] || return 0
    read -r pid _ <"$file" || true
    rm -f "$file"
    ours "$pid" "$program" "$mark" || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    # An ending process loses its environment before it is gone: wait on alive.
    gone "$pid" 50 && return 0
    echo "$(basename "$0"): $program ($pid) did not end on SIGTERM; killing it" >&2
    if ours "$pid" "$program" "$mark"; then kill -KILL "$pid" 2>/dev/null || true; fi
    gone "$pid" 20 || true
}

# wait_for [--while PID] TENTHS COMMAND...: runs COMMAND (its output discarded) every
# tenth of a second until it succeeds, for up to TENTHS tenths; false when it never
# did. With --while, it gives up as soon as PID has ended: what it waits for would
# have come from that process.
wait_for() {
    local pid=
    if [ "$1" = --while ]; then
        pid=$2
        shift 2
    fi
    local tenths=$1
    shift
    for _ in $(seq "$tenths"); do
        "$@" >/dev/null 2>&1 && return 0
        if [ -n "$pid" ] && ! alive "$pid"; then break; fi
        sleep 0.1
    done
    return 1
}

# background PIDFILE LOG COMMAND...: runs COMMAND in a session of its own, detached
# from the caller's terminal and output (CTest waits for its test's pipes to close),
# logs to LOG and records its id in PIDFILE. COMMAND may start with `env ...`: setsid
# and env replace themselves with the program, so the id is the program's.
background() {
    local pidfile=$1 log=$2
    shift 2
    setsid "$@" </dev/null >"$log" 2>&1 &
    echo $! >"$pidfile"
}

# start_virtual_display FILE SCREEN: starts Xvfb with one screen of SCREEN (WxHxDEPTH)
# on a display number that it picks itself (a free one) and writes to FILE once it
# accepts clients. Sets xvfb_pid (a child of the calling shell) and exports DISPLAY;
# false when no display came within 10 s.
start_virtual_display() {
    local number_file=$1 screen=$2 number=
    rm -f "$number_file"
    Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    # The number is written with a newline once the display accepts clients.
    wait_for --while "$xvfb_pid" 100 grep -q . "$number_file" || return 1
    read -r number <"$number_file"
    export DISPLAY=":$number"
}
