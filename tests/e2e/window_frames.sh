#!/usr/bin/env bash
# What the window manager makes of the program's windows: the enlarged views
# ask for no close button and ignore a close request, a notice beside a window
# in the bottom-right corner lies wholly on the screen with its frame, F1
# opens the help, and Tab walks the main window in reading order.
#   window_frames.sh <path to tovaro>
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

data="$work/data"
start_tovaro "$data" LANG=C.UTF-8
wait_started "$data"

windows() { xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null | paste -sd '|' || true; }
extents() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' '; }

# The whole window, frame included, as left,top,right,bottom.
outer() { # <window id>
    local x y w h l r t b
    x=$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print $4}')
    y=$(xwininfo -id "$1" | awk '/Absolute upper-left Y/ {print $4}')
    w=$(xwininfo -id "$1" | awk '/Width:/ {print $2}')
    h=$(xwininfo -id "$1" | awk '/Height:/ {print $2}')
    IFS=, read -r l r t b <<< "$(extents "$1")"
    echo "$((x - ${l:-0})),$((y - ${t:-0})),$((x + w + ${r:-0})),$((y + h + ${b:-0}))"
}

help_opens() { # <what>
    local help
    help=$(window 'Tovaro Help' 50) || fail "$1 opened no help; windows: $(windows)"
    wmctrl -i -c "$help"
    for _ in $(seq 50); do visible 'Tovaro Help' || return 0; sleep 0.1; done
    fail "the help window did not close"
}

# Tab order: from Person four steps reach Help, which lies left of Setup.
xdotool windowactivate --sync "$main"
sleep 0.3
xdotool key alt+p
sleep 0.2
xdotool key Tab Tab Tab Tab
sleep 0.2
xdotool key space
help_opens "Space after four Tabs from Person"

xdotool windowactivate --sync "$main"
sleep 0.3
xdotool key F1
help_opens "F1 in the main window"

open_record 20 20 Person "Marten Okonkwo-Hale"
person=$(window "Marten Okonkwo-Hale")
xdotool windowactivate --sync "$person"
sleep 0.3
xdotool key F1
help_opens "F1 in a record window"

# The enlarged description: its caption on the title bar, no close button
# asked for, and a close request from the window manager leaves it open.
xdotool windowactivate --sync "$person"
sleep 0.3
at "$person" 108 18; xdotool click 1   # Description tab
sleep 0.3
at "$person" 120 120; xdotool click --repeat 2 --delay 80 1
enlarged=$(window 'Marten Okonkwo-Hale \(Resizable Description\)' 50) || fail "no enlarged description; windows: $(windows)"
sleep 0.5
# The hints' functions: resize and move (0x2, 0x4), no close (0x20).
hints=$(xprop -id "$enlarged" _MOTIF_WM_HINTS | sed -n 's/.*= //p')
IFS=', ' read -r _ functions _ <<< "$hints"
[ -n "$functions" ] || fail "the enlarged description carries no window manager hints"
[ $((functions & 0x20)) = 0 ] || fail "the enlarged description asks for a close button: $hints"
wmctrl -i -c "$enlarged"
sleep 1
visible 'Marten Okonkwo-Hale \(Resizable Description\)' || fail "a close request closed the enlarged description"
xdotool key F1
help_opens "F1 in the enlarged description"
xdotool windowactivate --sync "$enlarged" 2>/dev/null || true
sleep 0.3
xdotool key alt+c
for _ in $(seq 50); do visible 'Marten Okonkwo-Hale \(Resizable Description\)' || break; sleep 0.1; done
visible 'Marten Okonkwo-Hale \(Resizable Description\)' && fail "Cancel did not close the enlarged description"

# A notice beside a window in the bottom-right corner.
xdotool windowmove "$person" 1050 900
sleep 0.5
xdotool windowactivate --sync "$person"
sleep 0.3
at "$person" 32 18; xdotool click 1    # General tab
sleep 0.3
at "$person" 151 108; xdotool click 1  # Job Title
xdotool type --delay 30 "Tester"
xdotool key alt+o
notice=$(window PopUp 30) || fail "no notice after saving; windows: $(windows)"
box=$(outer "$notice")
IFS=, read -r left top right bottom <<< "$box"
[ "$left" -ge 0 ] && [ "$top" -ge 0 ] && [ "$right" -le 1280 ] && [ "$bottom" -le 1024 ] \
    || fail "the notice with its frame lies at $box, off the 1280x1024 screen"

quit_tovaro
echo "window frames: ok"
