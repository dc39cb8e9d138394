#!/usr/bin/env bash
# `tovaro "~/Tovaro"`, as the desktop entry starts it from another folder: the
# folder is made in the home folder and is where the database, and at exit its
# backup, are kept; the folder it was started from stays empty.
#   start_in_folder.sh <path to tovaro>
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

elsewhere="$work/elsewhere"
mkdir -p "$elsewhere"
(cd "$elsewhere" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" HOME="$work" \
    "$tovaro" "~/Tovaro" >> "$work/run.log" 2>&1) &
tovaro_pid=$!
e2e_pids+=($tovaro_pid)

wait_started "$work/Tovaro"
quit_tovaro
ls "$work/Tovaro/Backups/"*.Mdb > /dev/null 2>&1 || fail "no backup in $work/Tovaro/Backups: $(ls -A "$work/Tovaro")"
[ -z "$(ls -A "$elsewhere")" ] || fail "the start folder holds $(ls -A "$elsewhere")"
[ "$(sql "$work/Tovaro" "SELECT count(*) FROM Initialization")" = "1" ] || fail "no Tovaro database in ~/Tovaro"
echo "PASS"
