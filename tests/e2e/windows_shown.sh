#!/usr/bin/env bash
# What the windows show under a real window manager: the backdrop stays
# behind every other window after its question is answered No and after the
# about box's picture switches it back on; a Search window opened beside a
# record window in the screen's corner is whole on the screen with its frame;
# a place saved without a name has an empty caption; every window carries
# the program's icon.
#   windows_shown.sh <path to tovaro>
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

# The full-screen window named Tovaro.
backdrop() {
    local id
    for id in $(xdotool search --name '^Tovaro$' 2>/dev/null); do
        [ "$(xdotool getwindowgeometry --shell "$id" | awk -F= '/^WIDTH=/ {print $2}')" = 1280 ] && { echo "$id"; return 0; }
    done
    return 1
}

# The program's windows from bottom to top, as the window manager stacks them.
stacking() { xprop -root _NET_CLIENT_LIST_STACKING | sed 's/^.*# //; s/,//g'; }

hex() { printf '0x%x' "$1"; }

# Fails unless the backdrop is shown and below every other window.
backdrop_behind() { # <what was done>
    local order
    order=$(stacking)
    [ "$(echo "$order" | awk '{print $1}')" = "$(hex "$backdrop")" ] ||
        fail "after $1 the backdrop $(hex "$backdrop") is not the lowest window: $order"
    xwininfo -id "$backdrop" | grep -q 'IsViewable' || fail "after $1 the backdrop is not shown"
}

# Fails unless the window's frame lies on the screen and touches its right
# and bottom edges.  (xwininfo, as xdotool's geometry counts the frame twice.)
whole_in_corner() { # <window id> <what it is>
    local info x y w h left right top bottom
    info=$(xwininfo -id "$1")
    x=$(echo "$info" | awk '/Absolute upper-left X/ {print $NF}')
    y=$(echo "$info" | awk '/Absolute upper-left Y/ {print $NF}')
    w=$(echo "$info" | awk '/Width:/ {print $NF}')
    h=$(echo "$info" | awk '/Height:/ {print $NF}')
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    local outer_right=$((x + w + right)) outer_bottom=$((y + h + bottom))
    [ "$outer_right" -le 1280 ] && [ "$outer_bottom" -le 1024 ] ||
        fail "$2 hangs over the screen's edge: its frame ends at $outer_right, $outer_bottom"
    [ "$outer_right" -ge 1278 ] && [ "$outer_bottom" -ge 1022 ] ||
        fail "$2 is not flush with the screen's corner: its frame ends at $outer_right, $outer_bottom"
}

data="$work/data"
start_tovaro "$data"
wait_started "$data"
backdrop=$(backdrop) || fail "no backdrop"

# The about box's picture switches the wallpaper off and, clicked again, on.
xdotool windowactivate --sync "$main"
sleep 0.3
xdotool key F2
about=$(window 'About Tovaro') || fail "F2 showed no about box"
sleep 0.5
at "$about" 290 60; xdotool click 1
sleep 1
xwininfo -id "$backdrop" | grep -q 'IsUnMapped' || fail "the about box's picture did not hide the backdrop"
at "$about" 290 60; xdotool click 1
sleep 1
visible 'About Tovaro' && fail "the second click on the picture left the about box open"
backdrop_behind "the about box's picture"

# A record window in the screen's corner; a right-button release on its
# label opens the Search window of its relations beside it, held inside.
open_record 20 20 Person "Marten Okonkwo-Hale"
person=$(window "Marten Okonkwo-Hale")
xdotool windowmove "$person" 1100 850
sleep 0.5
at "$person" 30 40; xdotool click 3
search=$(window 'Relations to \(Marten Okonkwo-Hale\)') || fail "no Search window for the person"
sleep 1
whole_in_corner "$search" "the Search window beside the person"
backdrop_behind "opening windows"

# The backdrop's question, answered No by Enter, again and again.
for round in 1 2 3 4; do
    xdotool mousemove 640 600 click 1
    window Question > /dev/null || fail "no question after a click on the backdrop"
    sleep 0.3
    xdotool key Return
    sleep 1
    visible Question && fail "the question stayed open"
    backdrop_behind "answering No ($round)"
done

# A new place saved without a name has an empty caption, and so has a
# window opened on it afterwards.
at "$main" 70 20; xdotool click 3
place=$(window Place) || fail "no new Place window"
xdotool windowactivate --sync "$place"
at "$place" 117 245; xdotool click 1
sleep 1.5
[ "$(sql "$data" "SELECT count(*) FROM Place WHERE ifnull(Name, '') = ''")" = 1 ] || fail "the nameless place was not saved"
caption=$(xprop -id "$place" _NET_WM_NAME)
[ "$caption" = "_NET_WM_NAME(UTF8_STRING) = " ] || fail "the saved place without a name is captioned: $caption"
wmctrl -i -c "$place"
sleep 0.5
open_record 70 20 Place ""
# Asked again until it shows: a search fails when a window goes away while it runs.
for _ in $(seq 50); do
    for id in $(xdotool search --onlyvisible --name '^$' 2>/dev/null || true); do
        xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'window state' && reopened=$id
    done
    [ -n "${reopened:-}" ] && break
    sleep 0.1
done
[ -n "${reopened:-}" ] || fail "no window without a name after opening the nameless place"
caption=$(xprop -id "$reopened" _NET_WM_NAME)
[ "$caption" = "_NET_WM_NAME(UTF8_STRING) = " ] || fail "the reopened place without a name is captioned: $caption"

# Every window of the program carries the icon.
for id in $(xdotool search --onlyvisible --pid "$tovaro_pid" 2>/dev/null) "$backdrop"; do
    xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'window state' || continue
    # A window that went away meanwhile (a notice) cannot be asked.
    icon=$(xprop -id "$id" _NET_WM_ICON 2>/dev/null) || continue
    grep -q 'Icon (' <<< "$icon" ||
        fail "window $(hex "$id") ($(xdotool getwindowname "$id" 2>/dev/null)) has no icon: ${icon:0:80}"
done

quit_tovaro
echo "PASS: backdrop behind, windows whole on screen, empty caption, icons"
