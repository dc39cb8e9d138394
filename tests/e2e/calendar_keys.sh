#!/usr/bin/env bash
# The calendar of a record window from the keyboard: while it is shown it has
# the keys, so that Tab and a letter do not reach the boxes it covers; Esc
# hides it and keeps what was typed; the arrows and Enter pick a day into the
# date box. The saved row shows what the window held.
#   calendar_keys.sh <path to tovaro>
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

data="$work/data"
start_tovaro "$data" LANG=fr_FR.UTF-8
wait_started "$data"

shot() { [ -z "${E2E_SHOTS:-}" ] || import -window root "$E2E_SHOTS/$1.png"; }

open_record 20 70 Item "Computer"
item=$(window "Computer")
xdotool windowactivate --sync "$item"
sleep 0.3

at "$item" 200 37; xdotool click 1   # the end of Name
xdotool key End
xdotool type --delay 50 "s"
sleep 0.3

calendar() {
    at "$item" 86 84; xdotool click 1   # the calendar button of Date
    sleep 0.5
}

calendar
shot shown
xdotool key Tab
sleep 0.2
xdotool type --delay 50 "Q"
sleep 0.2
xdotool key Escape
sleep 0.5
shot escaped
visible "Computer" || fail "Esc in the calendar emptied the record window"

calendar
xdotool key Right
sleep 0.2
xdotool key Return
sleep 0.5
shot picked

height=$(xdotool getwindowgeometry --shell "$item" | awk -F= '/^HEIGHT=/ {print $2}')
at "$item" 115 $((height - 37)); xdotool click 1   # Ok
sleep 1
quit_tovaro

name=$(sql "$data" "SELECT Name FROM Item WHERE RecordID = 1")
[ "$name" = "Computers" ] || fail "the saved Name is '$name', not 'Computers' as typed before the calendar"
tomorrow=$(date -d tomorrow +%Y-%m-%d)
day=$(sql "$data" "SELECT Date FROM Item WHERE RecordID = 1")
[ "$day" = "$tomorrow 00:00:00" ] || fail "the saved Date is '$day', not tomorrow ($tomorrow) picked by Right and Enter"
echo "PASS: the calendar takes the keys, Esc hides it keeping the edit, Right and Enter pick the next day"
