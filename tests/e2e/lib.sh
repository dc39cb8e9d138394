# Shared steps of the end-to-end scripts: a virtual display with openbox of
# its own, the real program started in a folder, and small helpers to find
# windows and drive them with xdotool.  Source it from a script:
#   source "$(dirname "$0")/lib.sh"; e2e_setup "$1"
# Afterwards $work is a scratch folder removed at exit, $tovaro the program.

set -euo pipefail

e2e_pids=()
tovaro_pid=""

e2e_cleanup() {
    local pid
    for pid in "${e2e_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}

# Stops the script, saying what was seen: the program's output and the windows.
fail() {
    echo "FAIL: $*"
    echo "--- program output:"; cat "$work"/run*.log 2>/dev/null || true
    echo "--- windows:"; xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null || true
    exit 1
}

e2e_setup() { # <path to tovaro>
    tovaro=$(readlink -f "$1")
    work=$(mktemp -d)
    trap e2e_cleanup EXIT

    # A display of its own, so that tests can run side by side.
    exec 3> "$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
    e2e_pids+=($!)
    local _
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -1 "$work/display")"

    # openbox takes Print and Alt+Print for itself by default; the program needs them.
    sed -e '/<keybind key="Print">/,/<\/keybind>/d' \
        -e '/<keybind key="A-Print">/,/<\/keybind>/d' \
        /etc/xdg/openbox/rc.xml > "$work/openbox-rc.xml"
    openbox --config-file "$work/openbox-rc.xml" > "$work/openbox.log" 2>&1 &
    e2e_pids+=($!)
    sleep 1
}

# Starts the program in a folder (created when missing); further arguments are
# NAME=VALUE settings of its environment.  Its output goes to $work/run.log.
start_tovaro() { # <folder> [NAME=VALUE...]
    local dir=$1; shift
    mkdir -p "$dir"
    (cd "$dir" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" HOME="$work" "$@" \
        "$tovaro" >> "$work/run.log" 2>&1) &
    tovaro_pid=$!
    e2e_pids+=($tovaro_pid)
}

# Waits until a window whose whole name matches the pattern is visible; prints its id.
window() { # <name pattern> [tenths of a second, 200 unless told]
    local id _
    for _ in $(seq "${2:-200}"); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# True while a window of that whole name is visible.  A search fails now and
# then when another window (a notice) goes away while it runs; asked again.
visible() {
    local _
    for _ in 1 2 3; do
        xdotool search --onlyvisible --name "^$1\$" > /dev/null 2>&1 && return 0
        sleep 0.2
    done
    return 1
}

# Moves the pointer to x y of a window's client area.
at() { xdotool mousemove --window "$1" "$2" "$3"; }

# Waits until the start-up in a folder is over: the database is in place, the
# busy notice has gone and the help window of a first start is closed.
wait_started() { # <folder>
    local _ help
    for _ in $(seq 300); do
        [ -f "$1/Tovaro.Mdb" ] && ! [ -f "$1/Tovaro.Mdb.new" ] && break
        sleep 0.1
    done
    [ -f "$1/Tovaro.Mdb" ] || fail "no database in $1"
    sleep 1
    for _ in $(seq 300); do visible 'Busy - Please Wait' || break; sleep 0.1; done
    for _ in $(seq 30); do
        help=$(xdotool search --onlyvisible --name '^Tovaro Help$' 2>/dev/null | head -1 || true)
        if [ -n "$help" ]; then wmctrl -i -c "$help"; sleep 0.5; break; fi
        sleep 0.1
    done
    main=$(main_window) || fail "no main window"
}

# The main window: the small window named Tovaro.
main_window() {
    local id w _
    for _ in $(seq 100); do
        for id in $(xdotool search --onlyvisible --name '^Tovaro$' 2>/dev/null); do
            w=$(xdotool getwindowgeometry --shell "$id" | awk -F= '/^WIDTH=/ {print $2}')
            [ "$w" -lt 200 ] && { echo "$id"; return 0; }
        done
        sleep 0.1
    done
    return 1
}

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

# Closes the main window as its close box would and waits for the program to end.
quit_tovaro() {
    wmctrl -i -c "$main"
    local _
    for _ in $(seq 150); do kill -0 "$tovaro_pid" 2>/dev/null || return 0; sleep 0.1; done
    fail "the program did not end"
}

# Asks the database file of a folder.
sql() { sqlite3 "$1/Tovaro.Mdb" "$2"; }

# Puts two windows side by side, so that one can be dragged onto the other,
# and activates the first.
side_by_side() { # <left window> <right window>
    xdotool windowmove "$1" 400 100
    xdotool windowmove "$2" 800 100
    sleep 0.5
    xdotool windowactivate --sync "$1"
    sleep 0.3
}

# Drags from x y of one window onto another window, as a hand would: a press,
# a run of small moves out of the source, a short rest over the target, a
# release; then waits for the relation dialog and prints its id (fails without one).
drop_onto() { # <source window> <x> <y> <target window>
    local step
    at "$1" "$2" "$3"; xdotool mousedown 1
    for step in $(seq 10 20 390); do
        at "$1" $(($2 + step)) 30
        sleep 0.05
    done
    at "$4" 120 80
    sleep 0.3
    at "$4" 122 82
    sleep 0.2
    xdotool mouseup 1
    window "Relationship"
}

# A message box: a window named Tovaro wider than the main window and
# narrower than the backdrop.
message_box() {
    local id w _
    for _ in $(seq 150); do
        for id in $(xdotool search --onlyvisible --name '^Tovaro$' 2>/dev/null); do
            w=$(xdotool getwindowgeometry --shell "$id" | awk -F= '/^WIDTH=/ {print $2}')
            [ "$w" -ge 200 ] && [ "$w" -lt 1000 ] && { echo "$id"; return 0; }
        done
        sleep 0.1
    done
    return 1
}

# The text of a message box, selected with the mouse as a person would copy
# it; then Enter closes the box.
read_and_close() { # <window>
    local w h x y text=""
    xdotool windowactivate --sync "$1" 2>/dev/null || true
    eval "$(xdotool getwindowgeometry --shell "$1")"
    w=$WIDTH; h=$HEIGHT
    # The text begins right of the icon; where exactly depends on the style.
    for y in 14 18 22 10 26 30; do
        for x in 56 62 68 74 50 44 80 88 96 104; do
            xdotool mousemove --window "$1" "$x" "$y" mousedown 1
            xdotool mousemove --window "$1" $((w / 2)) $((h / 2))
            xdotool mousemove --window "$1" $((w - 8)) $((h - 45))
            xdotool mouseup 1
            sleep 0.1
            text=$(xclip -o -selection primary 2>/dev/null || true)
            [ -n "$text" ] && break 2
        done
    done
    xdotool key Return
    echo "$text"
}

# The report: a window named Tovaro that is neither the main window nor the
# backdrop; a short report makes a box narrower than the ones message_box finds.
report_box() { # the main window's id in $main
    local id w _
    for _ in $(seq 150); do
        for id in $(xdotool search --onlyvisible --name '^Tovaro$' 2>/dev/null); do
            [ "$id" = "$main" ] && continue
            w=$(xdotool getwindowgeometry --shell "$id" | awk -F= '/^WIDTH=/ {print $2}')
            [ "$w" -lt 1000 ] && { echo "$id"; return 0; }
        done
        sleep 0.1
    done
    return 1
}

# Waits until a window has gone.
window_gone() { # <window>
    local _
    for _ in $(seq 50); do
        xdotool search --onlyvisible --name '.' 2>/dev/null | grep -qx "$1" || return 0
        sleep 0.1
    done
    fail "the window $1 stayed"
}
