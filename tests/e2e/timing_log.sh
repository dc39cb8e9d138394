#!/usr/bin/env bash
# The timing log: with tovaro.timing on, the start, a lookup typed into a box,
# a kind's list opened from the main window and the exit each write one line
# in the fixed form "tovaro.timing: <operation> <subject> <ms> ms"; with the
# log off, none is written.
#   timing_log.sh <path to tovaro>
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

data="$work/data"
timing="$work/run.log"
form='^tovaro\.timing: [a-z]+ [A-Za-z.-]+ [0-9]+\.[0-9]{2} ms$'

# Waits until the log holds a line of the operation and subject; prints it.
logged() { # <operation> <subject>
    local line _
    for _ in $(seq 100); do
        line=$(grep -E "^tovaro\.timing: $1 $2 " "$timing" | tail -1 || true)
        [ -n "$line" ] && { echo "$line"; return 0; }
        sleep 0.1
    done
    return 1
}

# A first run makes the database; the timed run starts on it.
start_tovaro "$data"
wait_started "$data"
quit_tovaro
: > "$timing"

start_tovaro "$data" QT_LOGGING_RULES="tovaro.timing.info=true"
wait_started "$data"
logged start main > /dev/null || fail "no start line"
logged start check > /dev/null || fail "no line for the start-up check"

# An empty Item window, its Cost box ticked, one key typed.
at "$main" 20 70; xdotool click 3
item=$(window "Item") || fail "no empty Item window"
xdotool windowactivate --sync "$item" 2>/dev/null || true
sleep 0.3
at "$item" 219 135; xdotool click 1
sleep 0.3
xdotool type "2"
logged lookup Item.txtCost > /dev/null || fail "no lookup line after a key in the ticked Cost box"

at "$main" 20 70; xdotool click 1
window "Relations to type \\(Item\\)" > /dev/null || fail "no Search window for Item"
logged list Item > /dev/null || fail "no line for the Item list"

quit_tovaro
logged exit total > /dev/null || fail "no exit line"
bad=$(grep '^tovaro\.timing' "$timing" | grep -vE "$form" || true)
[ -z "$bad" ] || fail "timing lines not in the fixed form: $bad"

# Off unless asked for.
: > "$timing"
start_tovaro "$data"
wait_started "$data"
at "$main" 20 70; xdotool click 1
window "Relations to type \\(Item\\)" > /dev/null || fail "no Search window for Item without the log"
sleep 0.5
quit_tovaro
! grep -q 'tovaro\.timing' "$timing" || fail "timing lines without QT_LOGGING_RULES: $(grep 'tovaro.timing' "$timing")"
echo "PASS: the timing log writes its lines in the fixed form when on, and nothing when off"
