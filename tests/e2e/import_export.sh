#!/usr/bin/env bash
# Imports a vCard file through Ctrl+I and the file dialog, then exports the
# Person list of a Search window through Ctrl+E and the save dialog, as a
# user would; checks the report boxes, the database and the file written.
#   import_export.sh <path to tovaro>
# With SHOTS=<folder> it keeps a screenshot of each dialog there.
source "$(dirname "$0")/lib.sh"
e2e_setup "$1"

shot() { [ -z "${SHOTS:-}" ] || import -window root "$SHOTS/$1.png"; }

# A file dialog's name box takes the typed path; a completion list that the
# typing opened takes the first Enter, so Enter goes again while it stays.
type_path_and_enter() { # <dialog window> <path>
    local _
    xdotool windowactivate --sync "$1" 2>/dev/null || true
    xdotool key ctrl+a
    xdotool type --delay 30 "$2"
    sleep 0.5
    for _ in 1 2 3; do
        xdotool key Return
        sleep 0.7
        xdotool search --onlyvisible --name "^$3\$" > /dev/null 2>&1 || return 0
    done
    fail "the dialog $3 stayed open after the path $2"
}

# Reads a report box's text (read_and_close); the name a file dialog left
# selected must not be taken for it.
read_report() { # <window>
    : | xclip -selection primary -i
    read_and_close "$1"
}

data="$work/data"
files="$work/files"
mkdir -p "$files"
printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nN:Mbeki;Thandi;;;\r\nFN:Thandi Mbeki\r\nEMAIL:thandi@example.org\r\nEND:VCARD\r\n' \
    > "$files/people.vcf"

start_tovaro "$data"
wait_started "$data"

# A Search window open before the import shows the new person after it.
at "$main" 20 20; xdotool click 1
search=$(window "Relations to type \\(Person\\)") || fail "no Search window for Person"
xdotool windowmove "$search" 400 100
sleep 0.5

xdotool windowactivate --sync "$main"
sleep 0.3
xdotool key ctrl+i
dialog=$(window "Import" 50) || fail "Ctrl+I in the main window opened no file dialog"
sleep 0.5
shot import-dialog
type_path_and_enter "$dialog" "$files/people.vcf" "Import"
box=$(report_box) || fail "no report after the import"
shot import-report
report=$(read_report "$box")
window_gone "$box"
[[ "$report" == *"1 person imported"* ]] || fail "the import reported: $report"
sleep 0.5
[ "$(sql "$data" "SELECT count(*) FROM Person WHERE FirstName = 'Thandi' AND LastName = 'Mbeki'")" = 1 ] \
    || fail "the imported person is not in the file"

# Ctrl+E with nothing selected exports the whole list, the new person too.
xdotool windowactivate --sync "$search"
sleep 0.5
xdotool key ctrl+e
dialog=$(window "Export" 50) || fail "Ctrl+E in the Search window opened no save dialog"
sleep 0.5
shot export-dialog
type_path_and_enter "$dialog" "$files/out" "Export"
box=$(report_box) || fail "no report after the export"
shot export-report
report=$(read_report "$box")
window_gone "$box"
[[ "$report" == *"2 persons"*"exported"* ]] || fail "the export reported: $report"
[ -s "$files/out.vcf" ] || fail "no out.vcf after the export; files: $(ls "$files" | tr '\n' ' ')"
grep -q '^FN:Thandi Mbeki' "$files/out.vcf" || fail "out.vcf does not hold the imported person"
grep -q '^FN:Marten Ellis Okonkwo-Hale' "$files/out.vcf" || fail "out.vcf does not hold the owner"

quit_tovaro
echo "PASS: imported through Ctrl+I, exported through Ctrl+E"
