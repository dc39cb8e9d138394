#!/usr/bin/env bash
# The Debian package, unpacked into a folder of its own, works as installed:
# the menu entry's command and icon are in it, the program finds every library
# it needs, and started as the menu starts it, it comes up in a folder of the
# home folder and ends cleanly.
#   deb_start.sh <folder holding tovaro_*.deb>
source "$(dirname "$0")/lib.sh"
debs=("$1"/tovaro_*.deb)
[ -f "${debs[0]}" ] || { echo "FAIL: no package in $1"; exit 1; }
e2e_setup "${debs[0]}"
root=$work/root
dpkg-deb -x "${debs[0]}" "$root" || fail "dpkg-deb cannot unpack ${debs[0]}"

entry=$root/usr/share/applications/org.tovaro.Tovaro.desktop
[ -f "$entry" ] || fail "no desktop entry in the package"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
command=${exec_line%% *}
found=$(PATH="$root/usr/bin:/usr/bin:/bin" command -v "$command") || fail "the entry's command '$command' is not on the path"
[ "$found" = "$root/usr/bin/tovaro" ] || fail "the entry's command '$command' resolves to $found"
icon=$(sed -n 's/^Icon=//p' "$entry")
[ -f "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "the entry's icon '$icon' is not in the package"
missing=$(ldd "$root/usr/bin/tovaro" | grep 'not found' || true)
[ -z "$missing" ] || fail "libraries not found: $missing"

# The entry's one argument, unquoted as a launcher does: "~/Tovaro".
argument=${exec_line#"$command" }
argument=${argument#\"}
argument=${argument%\"}
[ "$argument" = "~/Tovaro" ] || fail "the entry starts the program with '$argument', not ~/Tovaro"
version=$("$root/usr/bin/tovaro" --version)
case "$version" in "Tovaro 1.6"*) ;; *) fail "the packaged program's --version says '$version'" ;; esac
data=$work/Tovaro
# Started from the home folder, as a launcher does: the folder comes from the
# entry's argument alone, and is made by the program.
(cd "$work" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" HOME="$work" \
    "$root/usr/bin/tovaro" "$argument" >> "$work/run.log" 2>&1) &
tovaro_pid=$!
e2e_pids+=($tovaro_pid)
wait_started "$data"
[ -z "${E2E_SHOTS:-}" ] || import -window root "$E2E_SHOTS/deb_start.png"
quit_tovaro
[ ! -e "$work/Tovaro.Mdb" ] || fail "a database was written into the home folder itself"
[ -d "$data/Backups" ] || fail "no backup after the exit"
echo "PASS: the unpacked package starts as its menu entry says"
