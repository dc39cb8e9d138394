#!/usr/bin/env bash
# Work on the file that keeps the user waiting shows the busy notice, and the
# windows go on painting meanwhile. Another program holding the file makes
# the work wait: the page check at a start after a kill, then the compaction
# at exit. A second start while the first is still closing waits with a
# notice of its own until the first has ended, then starts as usual.
#   busy_notices.sh <path to tovaro>
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

data="$work/data"

# Holds the file as another program would, until release_file: nothing else
# reads it meanwhile.
hold_file() {
    local _
    rm -f "$work/hold"
    mkfifo "$work/hold"
    sqlite3 "$data/Tovaro.Mdb" < "$work/hold" > "$work/hold.log" 2>&1 &
    holder=$!
    e2e_pids+=($holder)
    exec 4> "$work/hold"
    echo "BEGIN EXCLUSIVE;" >&4
    for _ in $(seq 50); do
        sqlite3 "$data/Tovaro.Mdb" "SELECT count(*) FROM sqlite_master" > /dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "the file could not be held: $(cat "$work/hold.log")"
}

release_file() {
    # A quit of its own: the programs started since share the pipe.
    printf 'COMMIT;\n.quit\n' >&4
    exec 4>&-
    wait "$holder" || true
}

# Waits for a busy notice of one process; prints its id.
busy_notice_of() { # <pid>
    local id _
    # Generous: a sanitizer build on a loaded machine starts slowly.
    for _ in $(seq 400); do
        id=$(xdotool search --all --onlyvisible --pid "$1" --name '^Busy - Please Wait$' 2>/dev/null | head -1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.05
    done
    return 1
}

windows_of() { # <pid>
    xdotool search --all --onlyvisible --pid "$1" --name '.' 2>/dev/null || true
}

# A start after a kill checks every page; the check waits for the file.
start_tovaro "$data"
wait_started "$data"
kill -9 "$tovaro_pid"
wait "$tovaro_pid" 2> /dev/null || true
[ -f "$data/Tovaro.Lock" ] || fail "the killed run left no lock behind"
hold_file
start_tovaro "$data"
busy_notice_of "$tovaro_pid" > /dev/null || fail "no busy notice while the file is checked"
sleep 0.3
visible 'Busy - Please Wait' || fail "the notice went while the file was still held"
release_file
wait_started "$data"
grep -q "did not open soundly\|Start-up stopped" "$work/run.log" && fail "the start took the held file for damaged"
first=$tovaro_pid
first_main=$main

# Closing while the file is held: the compaction waits for it under its
# notice, and gives up with a message, the file kept as it was.
hold_file
wmctrl -i -c "$first_main"
busy_notice_of "$first" > /dev/null || fail "no busy notice while the file is compacted at exit"
box=$(message_box) || fail "no message once the compaction gave up"
kill -0 "$first" 2> /dev/null || fail "the first Tovaro ended before its message was answered"

# Meanwhile another start waits, without a window of its own.
start_tovaro "$data"
second=$tovaro_pid
busy_notice_of "$second" > /dev/null || fail "the second start shows no notice while the first is closing"
[ "$(windows_of "$second" | wc -l)" = 1 ] || fail "the waiting start shows more than its notice"
sleep 1
kill -0 "$second" 2> /dev/null || fail "the second start did not wait"
[ "$(windows_of "$second" | wc -l)" = 1 ] || fail "the waiting start stopped waiting while the first still runs"

# Once the first has ended, the second starts as usual.
release_file
text=$(read_and_close "$box")
grep -qF "has not been compacted" <<< "$text" || fail "unexpected message at exit: $text"
for _ in $(seq 300); do kill -0 "$first" 2> /dev/null || break; sleep 0.1; done
kill -0 "$first" 2> /dev/null && fail "the first Tovaro did not end"
wait_started "$data"
[ "$(xdotool getwindowpid "$main")" = "$second" ] || fail "the main window is not the second start's"
grep -q "already running" "$work/run.log" && fail "the second start was refused"
quit_tovaro

left=$(ls -A "$data" | tr '\n' ' ')
[ "$left" = "Backups Tovaro.Mdb " ] || fail "left in the folder after the exit: $left"
persons=$(sql "$data" "SELECT count(*) FROM Person")
[ "$persons" = 1 ] || fail "expected the starter person, found $persons persons"
echo "PASS"
