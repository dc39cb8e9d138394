#!/usr/bin/env bash
# Drags between Tovaro and another program, as with a file manager: a vCard
# file dragged onto the main window is imported, and dragged onto a Search
# window again updates what it made; the entries of a Search
# window dragged onto the other program arrive there as a vCard file, which
# stays readable until Tovaro ends.
#   drop_files.sh <path to tovaro>   (tovaro_drop_peer lies beside it)
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"
peer="$(dirname "$tovaro")/tovaro_drop_peer"
[ -x "$peer" ] || fail "no $peer"

# A drag from x y of one window onto x y of another, as a hand would.
drag() { # <from window> <x> <y> <to window> <x> <y>
    local step
    at "$1" "$2" "$3"; xdotool mousedown 1
    for step in $(seq 5 15 200); do
        at "$1" $(($2 + step)) $(($3 + step / 4))
        sleep 0.05
    done
    at "$4" "$5" "$6"
    sleep 0.3
    at "$4" $(($5 + 2)) $(($6 + 2))
    sleep 0.3
    xdotool mouseup 1
}

data="$work/data"
files="$work/files"
out="$work/out"
mkdir -p "$files" "$out"
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nN:Mbeki;Thandi;;;\r\nFN:Thandi Mbeki\r\nEND:VCARD\r\n' > "$files/people.vcf"

start_tovaro "$data"
wait_started "$data"

"$peer" source "$files/people.vcf" > "$work/source.log" 2>&1 &
source_pid=$!
e2e_pids+=($source_pid)
from=$(window "Drop Peer") || fail "the other program showed no window"
xdotool windowmove "$from" 600 400
sleep 0.5
drag "$from" 100 80 "$main" 40 40
box=$(report_box) || fail "no report after the drop of people.vcf on the main window"
: | xclip -selection primary -i
report=$(read_and_close "$box")
window_gone "$box"
[[ "$report" == *"1 person imported"* ]] || fail "the drop's import reported: $report"

# The same file dropped on a Search window's list updates what it made.
at "$main" 20 20; xdotool click 1
search=$(window "Relations to type \\(Person\\)") || fail "no Search window for Person"
xdotool windowmove "$search" 300 100
sleep 0.5
drag "$from" 100 80 "$search" 100 60
box=$(report_box) || fail "no report after the drop of people.vcf on the Search window"
: | xclip -selection primary -i
report=$(read_and_close "$box")
window_gone "$box"
[[ "$report" == *"1 person imported (1 updated)"* ]] || fail "the second drop's import reported: $report"
[ "$(sql "$data" "SELECT count(*) FROM Person WHERE LastName = 'Mbeki'")" = 1 ] || fail "the second drop doubled the person"
kill "$source_pid"
sleep 0.5

"$peer" target "$out" > "$work/target.log" 2>&1 &
e2e_pids+=($!)
onto=$(window "Drop Peer") || fail "the other program showed no window"
xdotool windowmove "$onto" 700 500
sleep 0.5
xdotool windowactivate --sync "$search"
at "$search" 40 26; xdotool click 1
sleep 0.3
xdotool key ctrl+a
sleep 0.6
drag "$search" 40 26 "$onto" 100 80
for _ in $(seq 50); do grep -q '^dropped:' "$work/target.log" && break; sleep 0.1; done
dropped=$(sed -n 's/^dropped: //p' "$work/target.log")
[ -n "$dropped" ] || fail "nothing arrived in the other program: $(cat "$work/target.log")"
[[ "$dropped" == /tmp/tovaro-*/Persons.vcf ]] || fail "the other program was given $dropped"
[ -f "$out/Persons.vcf" ] || fail "the other program could not copy $dropped"
grep -q '^FN:Thandi Mbeki' "$out/Persons.vcf" || fail "the dragged file does not hold the imported person"
grep -q '^FN:Marten Ellis Okonkwo-Hale' "$out/Persons.vcf" || fail "the dragged file does not hold the owner"
[ -z "$(xdotool search --onlyvisible --name '^Relationship$' 2>/dev/null)" ] || fail "a drop outside asked for a relation"

quit_tovaro
[ ! -e "$dropped" ] || fail "the dragged file outlived the program: $dropped"
[ ! -e "$(dirname "$(dirname "$dropped")")" ] || fail "the folder of dragged files outlived the program"
echo "PASS: files dragged in are imported, a selection dragged out arrives as a file"
