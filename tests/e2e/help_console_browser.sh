#!/usr/bin/env bash
# Where the desktop's default browser is a console program, xdg-open starts
# it without a terminal and never returns, and nothing appears. Help shows
# the program's own window anyway, quickly: after a new database is made and
# from the main window's Help button.
#   help_console_browser.sh <path to tovaro>
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

# xdg-open and www-browser as a console browser without a terminal leaves them.
bin="$work/bin"
mkdir -p "$bin"
for name in xdg-open www-browser x-www-browser; do
    printf '#!/bin/sh\necho "$0 $*" >> "%s/browser.log"\nexec sleep 600\n' "$work" > "$bin/$name"
    chmod +x "$bin/$name"
done

data="$work/data"
start_tovaro "$data" PATH="$bin:$PATH"
for _ in $(seq 300); do [ -f "$data/Tovaro.Mdb" ] && break; sleep 0.1; done
[ -f "$data/Tovaro.Mdb" ] || fail "no new database"
# The notice stands three seconds, a second passes, then the help shows.
help=$(window 'Tovaro Help' 80) || fail "no help window after the new database"
wmctrl -i -c "$help"
sleep 0.5
visible 'Tovaro Help' && fail "the help window did not close"
main=$(main_window) || fail "no main window"

# The Help button of the main window.
at "$main" 24 109; xdotool click 1
window 'Tovaro Help' 20 > /dev/null || fail "no help window within two seconds of the Help button"
[ -f "$work/browser.log" ] && fail "a browser was started: $(cat "$work/browser.log")"
quit_tovaro
echo "PASS: help shows the program's own window whatever the desktop's browser"
