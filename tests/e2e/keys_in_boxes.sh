#!/usr/bin/env bash
# Keys as a person types them on a real display, where a key carries its text:
# a relation typed as the prefix of a known one is stored as typed, and Delete
# removes the selected text of a digits-only box (Zip, Cost).
#   keys_in_boxes.sh <path to tovaro>
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

data="$work/data"
start_tovaro "$data"
wait_started "$data"

open_record 20 20 Person "Marten Okonkwo-Hale"
open_record 70 20 Place "Home"
person=$(window "Marten Okonkwo-Hale")
place=$(window "Home")

# "Home" is a known relation between the two; "Ho" is typed and kept.
side_by_side "$person" "$place"
dialog=$(drop_onto "$person" 150 14 "$place") || fail "no relation dialog after the drop"
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool type --delay 80 "Ho"
xdotool key alt+o
for _ in $(seq 30); do visible "Relationship" || break; sleep 0.1; done
visible "Relationship" && fail "the relation dialog stayed open after Alt+O"
sleep 1.5

# Selects the whole text of a box with the mouse, from its right end to
# beyond its left edge, and presses Delete.  (A click first would make the
# press a double-click, which opens a Search window.)
delete_selection() { # <window> <x of the box's right end> <y> <x left of the box>
    at "$1" "$2" "$3"; xdotool mousedown 1
    local x
    for x in $(seq "$2" -10 "$4"); do at "$1" "$x" "$3"; sleep 0.03; done
    sleep 0.2
    xdotool mouseup 1
    sleep 0.2
    xdotool key Delete
    sleep 0.2
}

# Zip of the home holds "05999"; the new digits replace it.
xdotool windowactivate --sync "$place"
sleep 0.3
delete_selection "$place" 204 106 120
xdotool type --delay 80 "12345"
at "$place" 116 246; xdotool click 1   # Ok
sleep 1.5

# Cost of the computer: 250 typed, selected and deleted shows 0, after which
# a 7 makes the cost 7.
open_record 20 70 Item "Computer"
item=$(window "Computer")
xdotool windowmove "$item" 400 500
sleep 0.5
at "$item" 144 135; xdotool click 1
xdotool type --delay 80 "250"
sleep 0.6
delete_selection "$item" 190 135 60
xdotool type --delay 80 "7"
at "$item" 117 196; xdotool click 1    # Ok
sleep 1.5

quit_tovaro

problems=()
# The link replaces the one that was there, the known "Home".
relation=$(sql "$data" "SELECT group_concat(Relation, '|') FROM Person_Place WHERE IDFrom = 1 AND IDTo = 1")
[ "$relation" = "Ho" ] || problems+=("typing Ho where Home is known should store Ho, found: $relation")
zip=$(sql "$data" "SELECT ZipCode FROM Place WHERE RecordID = 1")
[ "$zip" = "12345" ] || problems+=("Delete of the selected Zip then 12345 should store 12345, found: $zip")
cost=$(sql "$data" "SELECT Cost / 10000.0 FROM Item WHERE RecordID = 1")   # ten-thousandths
[ "$cost" = "7.0" ] || problems+=("Delete of the selected Cost 250 then 7 should store 7, found: $cost")
[ ${#problems[@]} = 0 ] || fail "$(printf '%s; ' "${problems[@]}")"
echo "PASS: the typed relation, Zip and Cost are stored as typed"
