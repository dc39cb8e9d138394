#!/usr/bin/env bash
# The Debian package, made by CPack from the build dir as make deb makes it.
#   check_deb.sh build    <build dir> <package dir>   makes the package
#   check_deb.sh contents <package dir>                its files and dependencies
#   check_deb.sh lintian  <package dir>                lintian reports no error
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
fail() { echo "FAIL: $*"; exit 1; }
package() {
    local debs=("$1"/tovaro_*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "not one package in $1: ${debs[*]}"
    echo "${debs[0]}"
}

case $1 in
build)
    rm -rf "$3"
    (cd "$2" && cpack -G DEB -B "$3") || fail "cpack failed"
    package "$3"
    ;;
contents)
    deb=$(package "$2")
    # Files owned by root and readable by everyone, below /usr.
    listing=$(dpkg-deb -c "$deb")
    echo "$listing"
    diff <(sed 's|^|./usr/|' "$here/expected-files.txt" | LC_ALL=C sort) \
        <(awk '$1 !~ /^d/ {print $6}' <<< "$listing" | LC_ALL=C sort) ||
        fail "the package's files differ from expected-files.txt (< missing, > not expected)"
    awk '$2 != "root/root" {exit 1}' <<< "$listing" || fail "a file not owned by root/root"
    awk '$6 == "./usr/bin/tovaro" && $1 != "-rwxr-xr-x" {exit 1}' <<< "$listing" || fail "the program is not -rwxr-xr-x"

    dpkg-deb -f "$deb"
    depends=$(dpkg-deb -f "$deb" Depends)
    names=" $(sed 's/([^)]*)//g; s/[,|]/ /g' <<< "$depends" | tr -s ' ') "
    # What the program links, and the platform plugins Qt loads at run time.
    for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 \
        libsqlite3-0 libcups2 libxcb1 qt6-qpa-plugins; do
        [[ $names == *" $needed "* ]] || fail "Depends lacks $needed: $depends"
    done
    # Every name is a Debian package: the dependencies are installed here, as
    # the build and the end-to-end tests need them; the others are known to apt.
    for name in $names; do
        dpkg-query -W -f='${Status}\n' "$name" 2>/dev/null | grep -q 'install ok installed' ||
            fail "$name, a dependency, is not an installed Debian package"
    done
    known=$(apt-cache pkgnames)
    for name in $(dpkg-deb -f "$deb" Recommends Suggests | sed 's/^[A-Za-z]*://; s/([^)]*)//g; s/[,|]/ /g'); do
        grep -qxF "$name" <<< "$known" || fail "$name is not a Debian package"
    done
    [ "$(dpkg-deb -f "$deb" Package)" = tovaro ] || fail "the package is not named tovaro"
    ;;
lintian)
    deb=$(package "$2")
    # Errors fail; warnings and notes are shown.
    lintian --fail-on error --display-info "$deb" || fail "lintian reports an error"
    ;;
*) fail "unknown step $1" ;;
esac
