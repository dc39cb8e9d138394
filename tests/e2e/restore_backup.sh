#!/usr/bin/env bash
# Every exit keeps the file it replaces in Backups. When Tovaro.Mdb is then
# found damaged, the start offers the newest sound backup with its date; Enter
# takes it (Yes is the default), the damaged file is kept among the backups,
# and the program works on the backup's records.
#   restore_backup.sh <path to tovaro>
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

data="$work/data"
start_tovaro "$data"
wait_started "$data"
quit_tovaro
sql "$data" "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300)
             INSERT INTO Person (FirstName, LastName, Description)
             SELECT 'First' || i, 'Last' || i, printf('%.*c', 500, 'x') FROM n"
start_tovaro "$data"
wait_started "$data"
quit_tovaro
ls "$data/Backups" | grep -qE '^Tovaro [0-9-]{10} [0-9]{6}\.Mdb$' || fail "no backups kept: $(ls -A "$data/Backups")"
persons=$(sql "$data" "SELECT count(*) FROM Person")
[ "$persons" = 301 ] || fail "expected 301 persons before the damage, found $persons"

# Later records, then pages in the middle spoilt.
sql "$data" "INSERT INTO Person (FirstName, LastName) VALUES ('After', 'Backup')"
size=$(stat -c %s "$data/Tovaro.Mdb")
dd if=/dev/urandom of="$data/Tovaro.Mdb" bs=4096 seek=$((size / 4096 / 2)) count=8 conv=notrunc status=none
cp "$data/Tovaro.Mdb" "$work/damaged"

start_tovaro "$data"
box=$(message_box) || fail "no offer of a backup for the damaged file"
text=$(read_and_close "$box")
for want in "is damaged" "Go back to that backup?" "Backups" "Damaged.Mdb"; do
    grep -qF "$want" <<< "$text" || fail "the offer does not say \"$want\": $text"
done
wait_started "$data"
open_record 70 20 Place "Home"
quit_tovaro

persons=$(sql "$data" "SELECT count(*) FROM Person")
[ "$persons" = 301 ] || fail "the database holds $persons persons, not the backup's 301"
[ -e "$data/Tovaro.Bak" ] && fail "a repair ran although the backup was taken"
kept=$(ls "$data/Backups" | grep ' Damaged\.Mdb$' || true)
[ -n "$kept" ] || fail "the damaged file was not kept: $(ls -A "$data/Backups")"
cmp -s "$data/Backups/$kept" "$work/damaged" || fail "$kept is not the damaged file"
echo "PASS: a damaged database went back to its newest sound backup by Enter"
