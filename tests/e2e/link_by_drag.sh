#!/usr/bin/env bash
# Starts the real program on a virtual display in an empty folder and links
# the starter person to the starter home by dragging one record window onto
# the other, as a user would; then checks the file after the program ended.
#   link_by_drag.sh <path to tovaro>
set -euo pipefail

tovaro=$(readlink -f "$1")
work=$(mktemp -d)
log="$work/run.log"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    echo "--- program output:"; cat "$log" 2>/dev/null || true
    echo "--- windows:"; xdotool search --name '.' getwindowname %@ 2>/dev/null || true
    exit 1
}

# A display of its own, so that tests can run side by side.
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"
openbox > "$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

mkdir "$work/data"
(cd "$work/data" && QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" HOME="$work" "$tovaro" > "$log" 2>&1) &
pids+=($!)

# Waits until a window whose whole name matches appears; prints its id.
window() {
    local id
    for _ in $(seq 200); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
# Moves the pointer to x y of a window's client area.
at() { xdotool mousemove --window "$1" "$2" "$3"; }

# The first start creates the database under its busy notice, then opens the help.
for _ in $(seq 300); do [ -f "$work/data/Tovaro.Mdb" ] && ! [ -f "$work/data/Tovaro.Mdb.new" ] && break; sleep 0.1; done
[ -f "$work/data/Tovaro.Mdb" ] || fail "no database was created"
sleep 1
for _ in $(seq 300); do
    xdotool search --onlyvisible --name '^Busy - Please Wait$' > /dev/null 2>&1 || break
    sleep 0.1
done
# The help opens in a browser, or in the program's own window when there is
# none (as on a test machine); that window is closed as a user would.
for _ in $(seq 50); do
    help=$(xdotool search --onlyvisible --name '^Tovaro Help$' 2>/dev/null | head -1 || true)
    if [ -n "$help" ]; then wmctrl -i -c "$help"; sleep 0.5; break; fi
    sleep 0.1
done

main=""
for id in $(xdotool search --onlyvisible --name '^Tovaro$'); do
    w=$(xdotool getwindowgeometry --shell "$id" | awk -F= '/^WIDTH=/ {print $2}')
    [ "$w" -lt 200 ] && main=$id
done
[ -n "$main" ] || fail "no main window"

# Opens the starter record of a kind: its kind button lists the top-level
# records; the first record entry is opened in a record window.
open_record() { # kind button x, y in the main window; kind; window name of the record
    at "$main" "$1" "$2"; xdotool click 1
    local search
    search=$(window "Relations to type \\($3\\)") || fail "no Search window for $3"
    sleep 0.3
    at "$search" 40 28; xdotool click 1    # the entry below ".."
    sleep 0.3
    at "$search" 40 178; xdotool click 1   # Open Record
    window "$4" > /dev/null || fail "no record window $4"
}
open_record 20 20 Person "Marten Okonkwo-Hale"
open_record 70 20 Place "Home"

person=$(window "Marten Okonkwo-Hale")
place=$(window "Home")
# Side by side, so that one can be dragged onto the other.
xdotool windowmove "$person" 400 100
xdotool windowmove "$place" 800 100
sleep 0.5
xdotool windowactivate --sync "$person"
sleep 0.3

# Drag the Person window by its tab strip onto the Place window.
at "$person" 150 14; xdotool mousedown 1
for step in $(seq 10 20 390); do
    at "$person" $((150 + step)) 30
    sleep 0.05
done
at "$place" 120 80
sleep 0.3
at "$place" 122 82
sleep 0.2
xdotool mouseup 1

dialog=$(window "Relationship") || fail "no relation dialog"
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool type --delay 50 "Neighbour"
xdotool key alt+o
sleep 1.5

wmctrl -i -c "$main"
for _ in $(seq 100); do kill -0 "${pids[2]}" 2>/dev/null || break; sleep 0.1; done
kill -0 "${pids[2]}" 2>/dev/null && fail "the program did not end"

links=$(sqlite3 "$work/data/Tovaro.Mdb" \
    "SELECT count(*) FROM Person_Place WHERE IDFrom = 1 AND IDTo = 1 AND Relation = 'Neighbour'")
[ "$links" = 1 ] || fail "expected the new link row, found $links"
left=$(ls -A "$work/data")
[ "$left" = "Tovaro.Mdb" ] || fail "files left beside the database: $left"
echo "PASS: the dragged link is in the file"
