#!/usr/bin/env bash
# Finds a starter item by the beginning of its cost in an empty Item window and
# presses Ok: the found row must keep its cost. Then saves a date typed as
# people type it in the program's locale, and a date that cannot be read,
# which must be named in a message instead of a success notice.
#   lookup_then_ok.sh <path to tovaro>
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

data="$work/data"
start_tovaro "$data" LC_ALL=en_GB.UTF-8 LANG=en_GB.UTF-8
wait_started "$data"

cost_before=$(sql "$data" "SELECT Cost FROM Item WHERE Name = 'Presario'")
[ -n "$cost_before" ] || fail "no starter item Presario"

# Places in the Item window's client area.
name_box=(150 47)
date_box=(160 91)
cost_query=(219 135)

# Another button's release over the Item button opens an empty Item window.
empty_item() {
    at "$main" 20 70; xdotool click 3
    local id
    id=$(window "Item") || fail "no empty Item window"
    xdotool windowactivate --sync "$id" 2>/dev/null || true
    sleep 0.3
    echo "$id"
}

item=$(empty_item)
at "$item" "${cost_query[@]}"; xdotool click 1
sleep 0.3
xdotool type --delay 100 "25"
window "Presario" 30 > /dev/null || fail "typing 25 with Cost ticked did not show Presario"
xdotool key alt+o
sleep 1
visible "Presario" && fail "Ok after a lookup without an edit did not close the window"

# A date in the locale's order with a one-digit day, and one that is no date.
item=$(empty_item)
at "$item" "${name_box[@]}"; xdotool click 1
xdotool type --delay 50 "lamp"
at "$item" "${date_box[@]}"; xdotool click 1
xdotool type --delay 50 "4/12/1990"
xdotool key alt+o
sleep 1.5
lamp=$(window "lamp" 30) || fail "the saved Lamp window is gone"
[ "$(sql "$data" "SELECT Date FROM Item WHERE Name = 'Lamp'")" = "1990-12-04 00:00:00" ] \
    || fail "4/12/1990 under en_GB stored as '$(sql "$data" "SELECT Date FROM Item WHERE Name = 'Lamp'")'"

xdotool windowactivate --sync "$lamp" 2>/dev/null || true
at "$lamp" "${date_box[@]}"; xdotool click 1
xdotool key --delay 30 End $(printf 'BackSpace %.0s' $(seq 12))
xdotool type --delay 50 "31/31/1990"
xdotool key alt+o
window "Item" 50 > /dev/null || fail "no message for a date that cannot be read"
visible "PopUp" && fail "a success notice for a save that left out the date"
sleep 0.3
xdotool key Return
sleep 0.5
visible "Item" && fail "Enter did not close the message"
window "lamp" 30 > /dev/null || fail "the Lamp window closed after the message"
[ "$(sql "$data" "SELECT Date FROM Item WHERE Name = 'Lamp'")" = "1990-12-04 00:00:00" ] \
    || fail "a date that cannot be read changed the stored one"

quit_tovaro

cost_after=$(sql "$data" "SELECT Cost FROM Item WHERE Name = 'Presario'")
[ "$cost_after" = "$cost_before" ] || fail "Presario's cost was $cost_before and is now $cost_after"
[ "$(sql "$data" "SELECT count(*) FROM Item")" = 6 ] || fail "expected the five starter items and Lamp"
echo "PASS: a lookup on Cost then Ok keeps the found cost; dates are read as typed, or named when they cannot be"
