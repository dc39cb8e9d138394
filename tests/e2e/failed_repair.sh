#!/usr/bin/env bash
# A Tovaro.Mdb that cannot be repaired: the program says so and keeps the
# file and its copy Tovaro.Bak. The user moves Tovaro.Mdb away as told; the
# next start makes a new database, shows its notices painted, keeps the
# damaged Tovaro.Bak and names it, and works on the new database.
#   failed_repair.sh <path to tovaro>
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

# How many bands of text rows a picture of the notice shows on its light
# background (0 when it is not painted): rows with some dark pixels, but not
# the rows of a frame's line; a gap of a few rows parts two lines.
text_bands() { # <png>
    [ "$(convert "$1" -colorspace gray -format '%[fx:mean > 0.6]' info:)" = 1 ] || { echo 0; return; }
    convert "$1" -colorspace gray -threshold 45% -negate -scale 1x\! -depth 16 txt:- |
        awk -F'[(,]' 'NR > 1 { dark = $3 / 65535
                                if (dark > 0.005 && dark < 0.9) { if (gap > 2 || !bands) bands++; gap = 0 } else gap++ }
                      END { print bands + 0 }'
}

data="$work/data"
mkdir -p "$data"
head -c 8192 /dev/urandom > "$data/Tovaro.Mdb"
cp "$data/Tovaro.Mdb" "$work/garbage"

start_tovaro "$data"
box=$(message_box) || fail "no message about the damaged file"
text=$(read_and_close "$box")
for want in "cannot be repaired" "kept as Tovaro.Bak" "Move Tovaro.Mdb elsewhere"; do
    grep -qF "$want" <<< "$text" || fail "the message does not say \"$want\": $text"
done
for _ in $(seq 100); do kill -0 "$tovaro_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$tovaro_pid" 2>/dev/null && fail "the program went on with a damaged database"
cmp -s "$data/Tovaro.Mdb" "$work/garbage" || fail "Tovaro.Mdb was changed"
cmp -s "$data/Tovaro.Bak" "$work/garbage" || fail "Tovaro.Bak is not a copy of the damaged file"

# As the message suggests.
mv "$data/Tovaro.Mdb" "$work/moved.Mdb"
start_tovaro "$data"
for _ in $(seq 300); do [ -f "$data/Tovaro.Mdb" ] && break; sleep 0.1; done
[ -f "$data/Tovaro.Mdb" ] || fail "no new database"
# The notice says "Database Creation Successful" for three seconds, the one
# line of text painted while the program sleeps.
sleep 0.8
notice=$(window 'Busy - Please Wait' 5) || fail "no notice while the new database is announced"
import -window "$notice" "$work/notice.png"
bands=$(text_bands "$work/notice.png")
[ "$bands" = 1 ] || fail "the notice shows $bands lines of text on its background, not the one of \"Database Creation Successful\""

help=$(window 'Tovaro Help' 100) || fail "no help window after the new database"
box=$(message_box) || fail "no message about the kept Tovaro.Bak"
text=$(read_and_close "$box")
for want in "Tovaro.Bak" "kept as it is" "new database"; do
    grep -qF "$want" <<< "$text" || fail "the message does not say \"$want\": $text"
done
wmctrl -i -c "$help"
main=$(main_window) || fail "no main window"
open_record 70 20 Place "Home"
quit_tovaro

cmp -s "$data/Tovaro.Bak" "$work/garbage" || fail "the damaged Tovaro.Bak was not kept"
[ "$(sql "$data" "SELECT count(*) FROM Item")" = 5 ] || fail "the new database lacks its starter items"
left=$(ls -A "$data" | tr '\n' ' ')
[ "$left" = "Backups Tovaro.Bak Tovaro.Mdb " ] || fail "files in the folder: $left"
echo "PASS: a failed repair is followed by a fresh start that keeps the damaged copy"
