#!/usr/bin/env bash
# Installs the build into a prefix of its own and checks that every file is in
# its place and usable there: the list, the icon sizes, the help page, the man
# page, and the desktop entry naming a program and an icon that are installed.
#   check_install.sh <build dir> <source dir>
set -euo pipefail
build=$1 source=$2
here=$(dirname "$(readlink -f "$0")")
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$prefix" > "$prefix.log" 2>&1 || { cat "$prefix.log"; rm -f "$prefix.log"; fail "cmake --install failed"; }
rm -f "$prefix.log"

(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) > "$prefix/.found"
if ! diff <(LC_ALL=C sort "$here/expected-files.txt") <(grep -vx '.found' "$prefix/.found"); then
    fail "the installed files differ from expected-files.txt (< missing, > not expected)"
fi

[ -x "$prefix/bin/tovaro" ] || fail "bin/tovaro is not executable"
for icon in "$prefix"/share/icons/hicolor/*/apps/tovaro.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    file "$icon" | grep -q "PNG image data, ${size/x/ x }," || fail "$icon is not a $size PNG: $(file -b "$icon")"
done
cmp "$source/resources/help/Tovaro.html" "$prefix/share/doc/tovaro/Tovaro.html" || fail "the help page differs from the program's"

warnings=$(MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/tovaro.1.gz" 2>&1 > /dev/null) || fail "man cannot show tovaro.1"
[ -z "$warnings" ] || fail "man warns about tovaro.1: $warnings"

desktop=$prefix/share/applications/org.tovaro.Tovaro.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the installed entry"
appstreamcli validate --no-net "$prefix/share/metainfo/org.tovaro.Tovaro.metainfo.xml" ||
    fail "appstreamcli rejects the installed metainfo"
program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
[ -x "$prefix/bin/$program" ] || fail "the entry's Exec names '$program', which is not in bin"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$prefix/share/icons/hicolor/48x48/apps/$icon.png" ] || fail "the entry's Icon '$icon' is not in the hicolor theme"
echo "installed as expected: $(wc -l < "$here/expected-files.txt") files"
