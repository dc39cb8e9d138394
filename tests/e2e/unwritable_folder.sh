#!/usr/bin/env bash
# A folder on a read-only disk: the program says that the folder cannot be
# written, not that Tovaro is already running, and ends. On a disk that is
# full at exit: the program says that the file was not compacted before it
# ends, the data is as it was, and the next start and exit go as usual.
# Needs a disk of its own (a tmpfs, mounted as root); skips elsewhere.
#   unwritable_folder.sh <path to tovaro>
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

data="$work/data"
mkdir -p "$data"
if ! mount -t tmpfs -o size=16m tovaro-e2e "$data" 2> "$work/mount.log"; then
    echo "SKIP: a disk of its own cannot be mounted here ($(cat "$work/mount.log")); it needs root"
    exit 0
fi
trap 'umount -l "$data" 2>/dev/null || true; e2e_cleanup' EXIT

wait_ended() {
    local _
    for _ in $(seq 100); do kill -0 "$tovaro_pid" 2>/dev/null || return 0; sleep 0.1; done
    fail "$1"
}

# A database of the program's own making, with rows added by another program.
start_tovaro "$work/seed"
wait_started "$work/seed"
quit_tovaro
cp "$work/seed/Tovaro.Mdb" "$data/"
sql "$data" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500)
             INSERT INTO Person (FirstName, LastName, Description)
             SELECT 'First' || i, 'Last' || i, printf('%.300c', 'x') FROM n;
             DELETE FROM Person WHERE RecordID % 2 = 0"
persons=$(sql "$data" "SELECT count(*) FROM Person")
cp "$data/Tovaro.Mdb" "$work/before.Mdb"

mount -o remount,ro "$data" || fail "the disk cannot be made read-only"
start_tovaro "$data"
box=$(message_box) || fail "no message about the read-only folder"
text=$(read_and_close "$box")
grep -qF "cannot be written: Read-only file system" <<< "$text" || fail "the message does not name the cause: $text"
grep -qF "already running" <<< "$text" && fail "the message says Tovaro is running: $text"
wait_ended "the program went on in a read-only folder"
cmp -s "$data/Tovaro.Mdb" "$work/before.Mdb" || fail "Tovaro.Mdb was changed"

mount -o remount,rw "$data" || fail "the disk cannot be made writable again"
start_tovaro "$data"
wait_started "$data"
# Fill the disk while the program runs, leaving too little for the compacted copy.
dd if=/dev/zero of="$data/filler" bs=64k 2> /dev/null || true
truncate -s -16K "$data/filler"
wmctrl -i -c "$main"
box=$(message_box) || fail "no message about the failed compaction at exit"
text=$(read_and_close "$box")
grep -qF "has not been compacted" <<< "$text" || fail "the message does not say the file was not compacted: $text"
grep -qF "Nothing has been lost" <<< "$text" || fail "the message does not say the data is kept: $text"
wait_ended "the program did not end after the message"
cmp -s "$data/Tovaro.Mdb" "$work/before.Mdb" || fail "Tovaro.Mdb changed although it was not compacted"
[ "$(sql "$data" "SELECT count(*) FROM Person")" = "$persons" ] || fail "persons were lost"

rm "$data/filler"
start_tovaro "$data"
wait_started "$data"
quit_tovaro
[ "$(sql "$data" "SELECT count(*) FROM Person")" = "$persons" ] || fail "persons were lost at the next exit"
[ "$(stat -c %s "$data/Tovaro.Mdb")" -lt "$(stat -c %s "$work/before.Mdb")" ] || fail "the next exit did not compact"
left=$(ls -A "$data" | tr '\n' ' ')
[ "$left" = "Backups Tovaro.Mdb " ] || fail "files in the folder: $left"
echo "PASS: a read-only folder and a full disk at exit are named as such, and nothing is lost"
