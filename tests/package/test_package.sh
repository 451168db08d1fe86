#!/usr/bin/env bash
# The Debian package as CPack makes it from this build: its control data, its files,
# and the game unpacked into a scratch root, started there in tmux and quit.
. "$(dirname "$0")/../terminal/lib.sh"

vt_need cpack cmake
vt_need dpkg-shlibdeps dpkg-dev
vt_need file file
vt_need objdump binutils
[ -f "${VELTRANO_BUILD:-}/CPackConfig.cmake" ] || vt_fail "VELTRANO_BUILD is not a configured build"
[ -n "${VELTRANO_VERSION:-}" ] || vt_fail "VELTRANO_VERSION is not set"

cpack --config "$VELTRANO_BUILD/CPackConfig.cmake" -B "$VT_DIR/package" >"$VT_DIR/cpack.log" 2>&1 ||
    vt_fail "cpack failed: $(cat "$VT_DIR/cpack.log")"
arch=$(dpkg --print-architecture)
deb="$VT_DIR/package/veltrano_${VELTRANO_VERSION}_$arch.deb"
[ -f "$deb" ] || vt_fail "no veltrano_${VELTRANO_VERSION}_$arch.deb, only: $(ls "$VT_DIR/package")"

# ---- Control data -----------------------------------------------------------------------

field() { dpkg-deb -f "$deb" "$1"; }
for expected in "Package veltrano" "Version $VELTRANO_VERSION" "Architecture $arch" "Section games"; do
    name=${expected%% *}
    [ "$(field "$name")" = "${expected#* }" ] || vt_fail "$name is \"$(field "$name")\", not \"${expected#* }\""
done
[ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || vt_fail "no maintainer or description"

# Every library the game needs by name comes with a dependency on the package that has it.
owner() {
    local candidate
    for candidate in "$1" "$(readlink -f "$1")" "${1#/usr}" "/usr$1"; do
        dpkg -S "$candidate" 2>/dev/null | head -n 1 | cut -d: -f1 | grep . && return 0
    done
    return 1
}
depends=$(field Depends)
echo "Depends: $depends"
needed=$(objdump -p "$VELTRANO_BIN" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$needed" ] || vt_fail "the game needs no library at all?"
for library in $needed; do
    path=$(ldd "$VELTRANO_BIN" | awk -v lib="$library" '$1 == lib { print $3 }')
    package=$(owner "$path") || vt_fail "no package has $library ($path)"
    [[ ", $depends," =~ ", $package"[\ ,] ]] || vt_fail "$library is in $package, which Depends lacks"
done

# ---- Files ------------------------------------------------------------------------------

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }')
expected_files="-rwxr-xr-x root/root ./usr/games/veltrano
-rw-r--r-- root/root ./usr/share/doc/veltrano/README.md
-rw-r--r-- root/root ./usr/share/man/man6/veltrano.6.gz"
[ "$(LC_ALL=C sort -k3 <<<"$files")" = "$expected_files" ] ||
    vt_fail "the package's files:"$'\n'"$files"$'\n'"expected:"$'\n'"$expected_files"

root="$VT_DIR/root"
dpkg-deb -x "$deb" "$root" || vt_fail "dpkg-deb could not unpack the package"
gzip -dc "$root/usr/share/man/man6/veltrano.6.gz" | grep -q '^\.TH VELTRANO 6 ' ||
    vt_fail "the manual page is not a section 6 page"
cmp -s "$(dirname "$0")/../../README.md" "$root/usr/share/doc/veltrano/README.md" ||
    vt_fail "the README in the package is not this one"

# ---- The installed game starts and quits --------------------------------------------------

VELTRANO_BIN="$root/usr/games/veltrano"
vt_start_game
vt_enter_menu "Ann"
vt_type 5
vt_expect_exit 0
vt_check_stty

echo "PASS: $(basename "$deb"), $(stat -c %s "$deb") bytes"
