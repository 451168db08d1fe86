#!/usr/bin/env bash
# The Debian package as tools/make_deb.sh makes it from this build: lintian, the same
# bytes from a second build directory, its control data, its files and the checkers of
# its menu entry, metadata and hardening; the class server's unit, user and folders, as
# systemd would make them in a scratch root; then the game unpacked into a scratch root,
# started there in tmux and quit.
. "$(dirname "$0")/../terminal/lib.sh"

vt_need dpkg-deb dpkg
vt_need dpkg-shlibdeps dpkg-dev
vt_need file file
vt_need objdump binutils
vt_need lintian lintian
vt_need hardening-check devscripts
vt_need desktop-file-validate desktop-file-utils
vt_need appstreamcli appstream
vt_need systemd-sysusers systemd
vt_need systemd-tmpfiles systemd
[ -f "${VELTRANO_BUILD:-}/CMakeCache.txt" ] || vt_fail "VELTRANO_BUILD is not a configured build"
[ -n "${VELTRANO_VERSION:-}" ] || vt_fail "VELTRANO_VERSION is not set"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)

# As a packager would: the maintainer from the packager's settings.
export DEBFULLNAME="Pat Packager" DEBEMAIL="pat@example.org"
unset VELTRANO_WEB_BUILD # the package of this build alone: its listing below is exact
make_deb() { bash "$source_dir/tools/make_deb.sh" "$source_dir" "$1" "$VELTRANO_VERSION" "$2"; }

make_deb "$VELTRANO_BUILD" "$VT_DIR/package" >"$VT_DIR/deb.log" 2>&1 ||
    vt_fail "make_deb.sh failed: $(cat "$VT_DIR/deb.log")"
arch=$(dpkg --print-architecture)
deb="$VT_DIR/package/veltrano_${VELTRANO_VERSION}_$arch.deb"
[ -f "$deb" ] || vt_fail "no veltrano_${VELTRANO_VERSION}_$arch.deb, only: $(ls "$VT_DIR/package")"

# ---- lintian ------------------------------------------------------------------------------

# Every tag is shown; an error or a warning fails (status 2), as does lintian's own failure.
lintian --pedantic --display-info --display-experimental --fail-on error,warning "$deb" \
    >"$VT_DIR/lintian.log" 2>&1
status=$?
echo "lintian --pedantic:"
sed 's/^/  /' "$VT_DIR/lintian.log"
[ "$status" = 0 ] || vt_fail "lintian reports errors or warnings, or could not run (status $status)"

# ---- Reproducible: the same bytes from another build directory ------------------------------

# Built as this build was (its type, flags and hardening), the game alone, in a path with
# a space in it.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$VELTRANO_BUILD/CMakeCache.txt"; }
other="$VT_DIR/other build"
{ cmake -S "$source_dir" -B "$other" -DVELTRANO_TESTS=OFF \
    -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" -DCMAKE_CXX_FLAGS="$(cached CMAKE_CXX_FLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(cached CMAKE_EXE_LINKER_FLAGS)" \
    -DVELTRANO_HARDENING="$(cached VELTRANO_HARDENING)" &&
    cmake --build "$other" --target veltrano veltrano-class manual -j 4 &&
    make_deb "$other" "$other/package"; } >"$VT_DIR/other.log" 2>&1 ||
    vt_fail "the second build failed: $(tail -20 "$VT_DIR/other.log")"
cmp "$deb" "$other/package/$(basename "$deb")" ||
    vt_fail "two builds of one tree differ (diffoscope shows where)"
echo "reproducible: $(sha256sum "$deb" | cut -d' ' -f1), from two build directories"

# ---- Control data -------------------------------------------------------------------------

field() { dpkg-deb -f "$deb" "$1"; }
for expected in "Package veltrano" "Version $VELTRANO_VERSION" "Architecture $arch" \
    "Section games" "Maintainer Pat Packager <pat@example.org>"; do
    name=${expected%% *}
    [ "$(field "$name")" = "${expected#* }" ] || vt_fail "$name is \"$(field "$name")\", not \"${expected#* }\""
done
[ -n "$(field Description)" ] || vt_fail "no description"

root="$VT_DIR/root"
dpkg-deb -x "$deb" "$root" || vt_fail "dpkg-deb could not unpack the package"
game="$root/usr/games/veltrano"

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
needed=$(objdump -p "$game" | awk '$1 == "NEEDED" { print $2 }')
[ -n "$needed" ] || vt_fail "the game needs no library at all?"
for library in $needed; do
    path=$(ldd "$game" | awk -v lib="$library" '$1 == lib { print $3 }')
    package=$(owner "$path") || vt_fail "no package has $library ($path)"
    [[ ", $depends," =~ ", $package"[\ ,] ]] || vt_fail "$library is in $package, which Depends lacks"
done

# ---- Files --------------------------------------------------------------------------------

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }')
# The icon theme gets the SVG and each of icons/'s PNGs at the size it is named for.
icons=$(for png in "$source_dir"/icons/veltrano-[0-9]*.png; do
    size=${png##*-}
    size=${size%.png}
    echo "-rw-r--r-- root/root ./usr/share/icons/hicolor/${size}x$size/apps/veltrano.png"
done)
expected_files=$(LC_ALL=C sort -k3 <<LIST
-rw-r--r-- root/root ./lib/systemd/system/veltrano-class.service
-rwxr-xr-x root/root ./usr/bin/veltrano-class
-rw-r--r-- root/root ./usr/lib/sysusers.d/veltrano.conf
-rw-r--r-- root/root ./usr/lib/tmpfiles.d/veltrano.conf
-rw-r--r-- root/root ./usr/share/lintian/overrides/veltrano
-rw-r--r-- root/root ./usr/share/man/man1/veltrano-class.1.gz
-rwxr-xr-x root/root ./usr/games/veltrano
-rw-r--r-- root/root ./usr/share/applications/io.github.veltrano.veltrano.desktop
-rw-r--r-- root/root ./usr/share/doc/veltrano/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/veltrano/copyright
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/veltrano.svg
-rw-r--r-- root/root ./usr/share/man/man6/veltrano.6.gz
-rw-r--r-- root/root ./usr/share/metainfo/io.github.veltrano.veltrano.metainfo.xml
$icons
LIST
)
[ "$(LC_ALL=C sort -k3 <<<"$files")" = "$expected_files" ] ||
    vt_fail "the package's files:"$'\n'"$files"$'\n'"expected:"$'\n'"$expected_files"
for png in "$source_dir"/icons/veltrano-[0-9]*.png; do
    size=${png##*-}
    size=${size%.png}
    file "$root/usr/share/icons/hicolor/${size}x$size/apps/veltrano.png" | grep -q ", $size x $size," ||
        vt_fail "the ${size}x$size icon is not $size x $size pixels"
done

gzip -dc "$root/usr/share/man/man6/veltrano.6.gz" | grep -q '^\.TH VELTRANO 6 ' ||
    vt_fail "the manual page is not a section 6 page"
gzip -dc "$root/usr/share/man/man1/veltrano-class.1.gz" | grep -q '^\.TH VELTRANO-CLASS 1 ' ||
    vt_fail "veltrano-class's manual page is not a section 1 page"
gzip -dc "$root/usr/share/doc/veltrano/changelog.gz" |
    grep -q "^veltrano ($VELTRANO_VERSION) " || vt_fail "the changelog has no entry for $VELTRANO_VERSION"
# The copyright file stays as it is, whatever its size; any other document is compressed.
big=$(find "$root/usr/share/doc" -type f ! -name copyright ! -name '*.gz' -size +4k)
[ -z "$big" ] || vt_fail "uncompressed documents over 4 KB: $big"

desktop-file-validate "$root/usr/share/applications/io.github.veltrano.veltrano.desktop" ||
    vt_fail "desktop-file-validate fails"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.veltrano.veltrano.metainfo.xml" ||
    vt_fail "appstreamcli validate fails"
# Debian 12's dpkg-buildflags gives no control-flow protection; the rest must be there.
hardening-check --nocfprotection "$game" "$root/usr/bin/veltrano-class" ||
    vt_fail "hardening-check fails"

# ---- The class server's service, user and folders ---------------------------------------------

unit="$root/lib/systemd/system/veltrano-class.service"
for line in "User=veltrano" "Group=veltrano" "ExecStart=/usr/bin/veltrano-class serve --system --listen \${LISTEN} --tls-cert \${TLS_CERT} --tls-key \${TLS_KEY}" \
    "EnvironmentFile=-/etc/veltrano/class.conf" "EnvironmentFile=-/etc/default/veltrano-class" \
    "WantedBy=multi-user.target"; do
    grep -qx "$line" "$unit" || vt_fail "the unit has no line $line"
done
for script in postinst prerm postrm; do
    dpkg-deb --ctrl-tarfile "$deb" | tar -xO "./$script" >"$VT_DIR/$script" ||
        vt_fail "the package has no $script"
    sh -n "$VT_DIR/$script" || vt_fail "$script is not sh"
done
# Installing enables and starts nothing: the teacher does (systemctl enable --now).
! grep -Eq '(systemctl|deb-systemd-helper|deb-systemd-invoke).* (enable|start|unmask)( |$)' \
    "$VT_DIR/postinst" || vt_fail "postinst enables or starts the service"
[ "$("$root/usr/bin/veltrano-class" --version)" = "veltrano-class $VELTRANO_VERSION" ] ||
    vt_fail "veltrano-class --version: $("$root/usr/bin/veltrano-class" --version)"
# The user and the folders as systemd makes them from the package's files, in a scratch root.
system="$VT_DIR/system"
mkdir -p "$system/etc"
systemd-sysusers --root="$system" "$root/usr/lib/sysusers.d/veltrano.conf" >/dev/null 2>&1 ||
    vt_fail "systemd-sysusers refuses the package's sysusers.d file"
grep -q '^veltrano:x:[0-9]*:[0-9]*:Veltrano class server:/var/lib/veltrano:/usr/sbin/nologin$' \
    "$system/etc/passwd" || vt_fail "no system user veltrano: $(cat "$system/etc/passwd")"
grep -q '^veltrano:x:' "$system/etc/group" || vt_fail "no group veltrano"
systemd-tmpfiles --root="$system" --create "$root/usr/lib/tmpfiles.d/veltrano.conf" ||
    vt_fail "systemd-tmpfiles refuses the package's tmpfiles.d file"
id=$(awk -F: '$1 == "veltrano" { print $3 ":" $4 }' "$system/etc/passwd")
[ "$(stat -c '%a %u:%g' "$system/run/veltrano")" = "750 $id" ] ||
    vt_fail "/run/veltrano is $(stat -c '%a %u:%g' "$system/run/veltrano"), not 750 $id"
[ "$(stat -c '%a %u:%g' "$system/var/lib/veltrano")" = "700 $id" ] ||
    vt_fail "/var/lib/veltrano is $(stat -c '%a %u:%g' "$system/var/lib/veltrano"), not 700 $id"

# ---- The installed game starts and quits ----------------------------------------------------

VELTRANO_BIN="$game"
[ "$("$game" --version)" = "veltrano $VELTRANO_VERSION" ] || vt_fail "--version: $("$game" --version)"
vt_start_game
vt_enter_menu "Ann"
vt_type 5
vt_expect_exit 0
vt_check_stty

echo "PASS: $(basename "$deb"), $(stat -c %s "$deb") bytes"
