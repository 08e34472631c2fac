#!/usr/bin/env bash
# The player's CPU beside Audacious's, side by side in one run: each plays the same file
# on SDL's dummy audio driver under a private X server and session bus, with a home of
# its own, and the time all its threads spent on a CPU (the sum of
# /proc/PID/task/*/schedstat, in ns) is read over SECONDS of playing, then SECONDS paused.
#
#   tools/measure_player_cpu.sh FILE.mp3 [SECONDS] [ROUNDS]
#
# The player is build/bin/orvaneplayer (PLAYER= to choose another); extra settings for it
# may come as PLAYER_SETTINGS (lines of its INI settings file).
# Audacious runs with its SDL output and its default interface; without it, only the
# player's column is measured. Figures are printed, never judged.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
file=$(realpath "$1"); seconds=${2:-15}; rounds=${3:-2}
player=${PLAYER:-$root/build/bin/orvaneplayer}
work=$(mktemp -d); trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
export DISPLAY=$display SDL_AUDIODRIVER=dummy
sleep 1

cpu_ns() {  # all threads of process $1, ns on a CPU
    local sum=0 t
    for t in /proc/"$1"/task/*/schedstat; do
        read -r ns _ < "$t" 2>/dev/null && sum=$((sum + ns))
    done
    echo "$sum"
}
window_ms() {  # ms of CPU process $1 used over $seconds
    local a b
    a=$(cpu_ns "$1"); sleep "$seconds"; b=$(cpu_ns "$1")
    echo $(((b - a) / 1000000))
}

run_player() {
    local home=$work/player-home
    mkdir -p "$home/.config/orvaneplayer"
    [ -n "${PLAYER_SETTINGS:-}" ] && printf '%s\n' "$PLAYER_SETTINGS" > "$home/.config/orvaneplayer/orvaneplayer.ini"
    HOME=$home XDG_CONFIG_HOME=$home/.config QT_QPA_PLATFORM=xcb "$player" "$file" >/dev/null 2>&1 &
    local pid=$!
    sleep 3
    local playing paused
    playing=$(window_ms $pid)
    dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.orvaneplayer \
        /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player.Pause
    sleep 1
    paused=$(window_ms $pid)
    kill $pid; wait $pid 2>/dev/null || true
    echo "$playing / $paused"
}

run_audacious() {
    command -v audacious >/dev/null || { echo "-"; return; }
    local home=$work/aud-home
    mkdir -p "$home"
    # First start writes the plugin registry; then SDL output is the enabled one.
    HOME=$home audacious >/dev/null 2>&1 & local pid=$!; sleep 3
    HOME=$home audtool shutdown 2>/dev/null || kill $pid; wait $pid 2>/dev/null || true
    awk '/^output /{out=($2 ~ /sdlout/) ? 1 : 0; inout=1} /^(general|iface|effect|input|transport|playlist|vis) /{inout=0}
         /^enabled /{ if (inout) { print "enabled " out; next } } {print}' \
        "$home/.config/audacious/plugin-registry" > "$work/reg" && mv "$work/reg" "$home/.config/audacious/plugin-registry"
    HOME=$home audacious "$file" >/dev/null 2>&1 & pid=$!
    sleep 3
    local playing paused
    playing=$(window_ms $pid)
    HOME=$home audtool playback-pause
    sleep 1
    paused=$(window_ms $pid)
    HOME=$home audtool shutdown 2>/dev/null || kill $pid; wait $pid 2>/dev/null || true
    echo "$playing / $paused"
}

eval "$(dbus-launch --sh-syntax)"
trap 'kill $DBUS_SESSION_BUS_PID $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
echo "CPU ms per ${seconds} s, playing / paused (load: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%-8s %-22s %-22s\n' round orvaneplayer audacious
for r in $(seq "$rounds"); do
    printf '%-8s %-22s %-22s\n' "$r" "$(run_player)" "$(run_audacious)"
done
