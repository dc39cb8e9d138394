#!/usr/bin/env bash
# Three entries selected in a Search list and dragged, by a press on one of
# them, onto a record window: all three are linked.
#   drag_selection.sh <path to tovaro>
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

data="$work/data"
start_tovaro "$data"
wait_started "$data"
quit_tovaro
# Three more top-level persons; they sort before the owner.
sql "$data" "INSERT INTO Person (FirstName, LastName, ParentChild) VALUES ('Ada', 'Byron', 0), ('Cleo', 'Dunn', 0), ('Ezra', 'Fox', 0)"
start_tovaro "$data"
wait_started "$data"

open_record 70 20 Place "Home"
place=$(window "Home")
xdotool windowmove "$place" 800 100

at "$main" 20 20; xdotool click 1
search=$(window "Relations to type \\(Person\\)") || fail "no Search window for Person"
xdotool windowmove "$search" 300 100
sleep 0.5
# Ada, then Cleo and Ezra with ctrl+click: the rows below "..", 13 pixels
# apart, at their middles.
ada=26 cleo=39 ezra=52
at "$search" 40 $ada; xdotool click 1
sleep 0.6
at "$search" 40 $cleo; xdotool keydown ctrl click 1 keyup ctrl
sleep 0.6
at "$search" 40 $ezra; xdotool keydown ctrl click 1 keyup ctrl
sleep 0.6

# The drag begins with a press on Cleo, in the middle of the selection.
# The hand moves a little before the drag begins.
at "$search" 40 $cleo; xdotool mousedown 1
for step in 1 2 3 4 5 6 7 8; do
    at "$search" $((40 + step)) $((cleo + step))
    sleep 0.05
done
for step in $(seq 10 20 390); do
    at "$search" $((40 + step)) 60
    sleep 0.05
done
at "$place" 120 80
sleep 0.3
at "$place" 122 82
sleep 0.2
xdotool mouseup 1

dialog=$(window "Relationship") || fail "no relation dialog"
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool type --delay 80 "Visitor"
xdotool key alt+o
sleep 1.5

quit_tovaro

linked=$(sql "$data" "SELECT group_concat(FirstName, ' ') FROM (SELECT FirstName FROM Person JOIN Person_Place ON IDFrom = Person.RecordID WHERE IDTo = 1 AND Relation = 'Visitor' ORDER BY FirstName)")
[ "$linked" = "Ada Cleo Ezra" ] || fail "expected Ada, Cleo and Ezra linked to the home as Visitor, found: ${linked:-none}"
echo "PASS: the dragged selection of three entries is linked"
