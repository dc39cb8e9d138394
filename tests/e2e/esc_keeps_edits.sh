#!/usr/bin/env bash
# Drives the program by keyboard as a person without a mouse would: the main
# window's kind buttons open windows by Enter, Space, Shift+Enter and the menu
# key. Then it types into a record window, opens every kind of dialog the
# record window offers, leaves each by Esc (or, where Esc must not close it,
# by Cancel), and checks that the typed text is still there and is saved;
# also text composed with a dead key.
#   esc_keeps_edits.sh <path to tovaro>
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

data="$work/data"
# No printer, and no folder for the PDF: printing ends in a message box.
start_tovaro "$data" CUPS_SERVER="$work/no-cups.sock" LANG=C.UTF-8
wait_started "$data"
touch "$data/Printouts"

windows() { xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null | paste -sd '|' || true; }

# Waits until a window has the focus.
focused() { # <window id> <what>
    local _
    for _ in $(seq 50); do
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
        sleep 0.1
    done
    fail "$2 does not get the focus; it is on '$(xdotool getactivewindow getwindowname 2>/dev/null)'"
}

gone() { # <name pattern> <what> <how>
    local _
    for _ in $(seq 50); do visible "$1" || return 0; sleep 0.1; done
    fail "$3 did not close $2; windows: $(windows)"
}

# The main window's kind buttons: the access key moves the focus, a key opens.
kind_key() { # <access key> <key> <window name pattern> <what>
    xdotool windowactivate --sync "$main"
    focused "$main" "the main window"
    xdotool key "$1"
    sleep 0.3
    xdotool key "$2"
    local opened
    opened=$(window "$3" 50) || fail "$2 on the kind button of $1 opened no $4; windows: $(windows)"
    wmctrl -i -c "$opened"
    gone "$3" "the $4" "its close box"
}

kind_key alt+l Return 'Relations to type \(Place\)' "Search window of places"
kind_key alt+i space 'Relations to type \(Item\)' "Search window of items"
kind_key alt+a shift+Return Action "empty Action window"
kind_key alt+p Menu Person "empty Person window"

open_record 20 20 Person "Marten Okonkwo-Hale"
person=$(window "Marten Okonkwo-Hale")
xdotool windowactivate --sync "$person"
focused "$person" "the record window"
at "$person" 151 108; xdotool click 1   # Job Title
xdotool type --delay 30 "Tester"
sleep 0.3

# The record window still shows its record (Esc would have emptied it and
# named it "Person") and has the focus back, so the key's release reached it.
kept() { # <what>
    sleep 0.5
    visible "Marten Okonkwo-Hale" || fail "after Esc in $1 the record window was emptied; windows: $(windows)"
    focused "$person" "after $1, the record window"
}

esc_closes() { # <dialog name pattern> <what>
    local dialog
    dialog=$(window "$1" 50) || fail "no $2; windows: $(windows)"
    focused "$dialog" "the $2"
    xdotool key Escape
    gone "$1" "the $2" "Esc"
    kept "the $2"
}

# Esc leaves the enlarged views open; they are left by Cancel.
esc_stays() { # <dialog name pattern> <what>
    local dialog
    dialog=$(window "$1" 50) || fail "no $2; windows: $(windows)"
    focused "$dialog" "the $2"
    xdotool key Escape
    sleep 1
    visible "$1" || fail "Esc closed the $2"
    xdotool key alt+c
    gone "$1" "the $2" "Cancel"
    kept "the $2"
}

xdotool key F2
esc_closes "About Tovaro" "about box"

xdotool key shift+F5
esc_closes 'Enter User Defined Command \(F5\)' "input box of F5"

xdotool key Print
esc_closes "Print Record" "message box of the failed printout"

xdotool key alt+d
esc_closes "Delete Record" "delete confirmation"

at "$person" 108 18; xdotool click 1   # Description tab
sleep 0.3
at "$person" 120 120; xdotool click --repeat 2 --delay 80 1
esc_stays 'Marten Okonkwo-Hale \(Resizable Description\)' "enlarged description"

at "$person" 183 18; xdotool click 1   # Picture tab
sleep 0.3
xdotool key alt+n
esc_closes "Open Picture" "picture file dialog"

at "$person" 120 120; xdotool click --repeat 2 --delay 80 1
esc_stays 'Marten Okonkwo-Hale \(Resizable Picture\)' "enlarged picture"

xdotool key alt+o   # Ok saves the edited record
sleep 1

# The relation dialog: neither Esc nor Enter closes it.
open_record 70 20 Place "Home"
place=$(window "Home")
side_by_side "$person" "$place"
dialog=$(drop_onto "$person" 150 14 "$place") || fail "no relation dialog after the drop"
focused "$dialog" "the relation dialog"
xdotool type --delay 50 "Pen Pal"
xdotool key Escape
sleep 0.5
xdotool key Return
sleep 1
visible "Relationship" || fail "Esc or Enter closed the relation dialog"
xdotool key alt+c
gone "Relationship" "the relation dialog" "Cancel"

# A letter made by a dead key reaches the window as text from the input
# method, without its key's press; its release still marks the window changed.
wmctrl -i -c "$person"
gone "Marten Okonkwo-Hale" "the first Person window" "its close box"
open_record 20 20 Person "Marten Okonkwo-Hale"
person=$(window "Marten Okonkwo-Hale")
xdotool windowactivate --sync "$person"
focused "$person" "the second Person window"
# A layout that has the dead key, so that xdotool need not map one for it.
setxkbmap us -variant intl
sleep 0.5
at "$person" 151 66; xdotool click 1   # after the end of Middle
xdotool key dead_acute
sleep 0.2
xdotool key e
sleep 0.3
# Ok, which closes an unchanged window, in the upper row of the buttons at the bottom.
height=$(xdotool getwindowgeometry --shell "$person" | awk -F= '/^HEIGHT=/ {print $2}')
at "$person" 115 $((height - 37)); xdotool click 1
sleep 1
visible "Marten Okonkwo-Hale" || fail "Ok closed the Person window: the composed letter did not mark it changed"

quit_tovaro

row=$(sql "$data" "SELECT JobTitle FROM Person WHERE RecordID = 1")
[ "$row" = "Tester" ] || fail "the saved Job Title is '$row', not the typed 'Tester'"
middle=$(sql "$data" "SELECT MiddleName FROM Person WHERE RecordID = 1")
[ "$middle" = "Ellisé" ] || fail "the Middle name saved is '$middle', not 'Ellisé' composed with a dead key"
people=$(sql "$data" "SELECT count(*) FROM Person")
[ "$people" = 1 ] || fail "expected the one starter person, found $people"
links=$(sql "$data" "SELECT count(*) FROM Person_Place WHERE Relation = 'Pen Pal'")
[ "$links" = 0 ] || fail "the cancelled relation was written"
command=$(sql "$data" "SELECT ifnull(F5Function, '') FROM Initialization")
[ -z "$command" ] || fail "F5 holds '$command' after its input box was left by Esc"
echo "PASS: the kind buttons open by keyboard; Esc in every dialog left the record window's edit"
