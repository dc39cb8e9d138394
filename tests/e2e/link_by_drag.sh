#!/usr/bin/env bash
# Starts the real program on a virtual display in an empty folder and links
# the starter person to the starter home by dragging one record window onto
# the other, as a user would; then checks the file after the program ended.
#   link_by_drag.sh <path to tovaro>
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

data="$work/data"
start_tovaro "$data"
wait_started "$data"

open_record 20 20 Person "Marten Okonkwo-Hale"
open_record 70 20 Place "Home"

person=$(window "Marten Okonkwo-Hale")
place=$(window "Home")
side_by_side "$person" "$place"

# Drag the Person window by its tab strip onto the Place window.
dialog=$(drop_onto "$person" 150 14 "$place") || fail "no relation dialog after the drop"
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool type --delay 50 "Neighbour"
xdotool key alt+o
sleep 1.5

quit_tovaro

links=$(sql "$data" "SELECT count(*) FROM Person_Place WHERE IDFrom = 1 AND IDTo = 1 AND Relation = 'Neighbour'")
[ "$links" = 1 ] || fail "expected the new link row, found $links"
left=$(ls -A "$data" | tr '\n' ' ')
[ "$left" = "Backups Tovaro.Mdb " ] || fail "files left beside the database: $left"
backups=$(ls -A "$data/Backups" | tr '\n' ' ')
[[ "$backups" =~ ^"Tovaro "[0-9-]{10}" "[0-9]{6}".Mdb "$ ]] || fail "not one backup of the exit: $backups"
echo "PASS: the dragged link is in the file"
