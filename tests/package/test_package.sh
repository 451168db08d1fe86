#!/usr/bin/env bash
# The Debian package as tools/make_deb.sh makes it from this build: lintian, a Debug and
# an unhardened build refused, the same bytes from a second build directory (its scratch
# root on tmpfs), its control data (Installed-Size as dpkg counts it), its files and the
# checkers of its menu entry, metadata and hardening; the class server's unit, user and
# folders, as systemd would make them in a scratch root; then the game unpacked into a
# scratch root, started there in tmux and quit.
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

# ---- Only a release build with the hardening flags is packaged -------------------------------

# A Debug build, and one configured as where dpkg-buildflags is missing: each refused
# before anything is written, with the reason.
for kind in "Debug:-DCMAKE_BUILD_TYPE=Debug" "unhardened:-DVELTRANO_HARDENING=OFF"; do
    dir="$VT_DIR/${kind%%:*}"
    { cmake -S "$source_dir" -B "$dir" -DVELTRANO_TESTS=OFF "${kind#*:}" &&
        cmake --build "$dir" --target veltrano -j 2; } >"$dir.log" 2>&1 &
done
wait
for kind in Debug unhardened; do
    dir="$VT_DIR/$kind"
    [ -x "$dir/veltrano" ] || vt_fail "the $kind build failed: $(tail -20 "$dir.log")"
    if make_deb "$dir" "$dir/package" >"$dir.log" 2>&1; then
        vt_fail "a package was made from the $kind build"
    fi
    grep -q "^veltrano: .*\(Debug build\|without the hardening flags\)" "$dir.log" ||
        vt_fail "the $kind build's refusal: $(cat "$dir.log")"
    [ -z "$(ls "$dir/package")" ] || vt_fail "the $kind build left $(ls "$dir/package")"
    echo "the $kind build is refused: $(cat "$dir.log")"
done

# ---- Reproducible: the same bytes from another build directory ------------------------------

# Built as this build was (its type, flags and hardening), without the tests, in a path with
# a space in it, both it and the source reached through symbolic links.
cached() { sed -n "s/^$1:[A-Z]*=//p" "$VELTRANO_BUILD/CMakeCache.txt"; }
mkdir "$VT_DIR/real"
ln -s real "$VT_DIR/linked"
other="$VT_DIR/linked/other build"
source_link="$VT_DIR/source link"
ln -s "$source_dir" "$source_link"
# Its scratch root on another filesystem where there is one (tmpfs), whose blocks differ.
other_tmp=$(mktemp -d /dev/shm/veltrano-package.XXXXXX 2>/dev/null) || other_tmp="$VT_DIR"
trap 'rm -rf "$other_tmp"; vt_cleanup' EXIT
{ cmake -S "$source_link" -B "$other" -DVELTRANO_TESTS=OFF \
    -DCMAKE_BUILD_TYPE="$(cached CMAKE_BUILD_TYPE)" -DCMAKE_CXX_FLAGS="$(cached CMAKE_CXX_FLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(cached CMAKE_EXE_LINKER_FLAGS)" \
    -DVELTRANO_HARDENING="$(cached VELTRANO_HARDENING)" &&
    cmake --build "$other" --target veltrano veltrano-class manual -j 4 &&
    TMPDIR=$other_tmp bash "$source_link/tools/make_deb.sh" "$source_link" "$other" \
        "$VELTRANO_VERSION" "$other/package"; } >"$VT_DIR/other.log" 2>&1 ||
    vt_fail "the second build failed: $(tail -20 "$VT_DIR/other.log")"
cmp "$deb" "$other/package/$(basename "$deb")" ||
    vt_fail "two builds of one tree differ (diffoscope shows where)"
echo "reproducible: $(sha256sum "$deb" | cut -d' ' -f1), from two build directories" \
    "(scratch roots on $(stat -f -c %T "${TMPDIR:-/tmp}") and $(stat -f -c %T "$other_tmp"))"

# ---- Control data -------------------------------------------------------------------------

field() { dpkg-deb -f "$deb" "$1"; }
for expected in "Package veltrano" "Version $VELTRANO_VERSION" "Architecture $arch" \
    "Section games" "Maintainer Pat Packager <pat@example.org>"; do
    name=${expected%% *}
    [ "$(field "$name")" = "${expected#* }" ] || vt_fail "$name is \"$(field "$name")\", not \"${expected#* }\""
done
[ -n "$(field Description)" ] || vt_fail "no description"
# Many common terminals' descriptions (alacritty, kitty, foot) are in ncurses-term.
[ "$(field Recommends)" = ncurses-term ] || vt_fail "Recommends is \"$(field Recommends)\""

root="$VT_DIR/root"
dpkg-deb -x "$deb" "$root" || vt_fail "dpkg-deb could not unpack the package"
game="$root/usr/games/veltrano"

# Installed-Size as dpkg-gencontrol counts the same files, in a stand-in source package.
mkdir -p "$VT_DIR/gencontrol/debian"
cat >"$VT_DIR/gencontrol/debian/control" <<CONTROL
Source: veltrano
Maintainer: Pat Packager <pat@example.org>

Package: veltrano
Architecture: any
Description: x
 y
CONTROL
printf 'veltrano (%s) unstable; urgency=medium\n\n  * x\n\n -- %s  %s\n' "$VELTRANO_VERSION" \
    "Pat Packager <pat@example.org>" "Thu, 01 Jan 2026 00:00:00 +0000" \
    >"$VT_DIR/gencontrol/debian/changelog"
dpkg_size=$(cd "$VT_DIR/gencontrol" && dpkg-gencontrol -P"$root" -O 2>/dev/null |
    sed -n 's/^Installed-Size: //p')
[ -n "$dpkg_size" ] || vt_fail "dpkg-gencontrol gave no Installed-Size"
[ "$(field Installed-Size)" = "$dpkg_size" ] ||
    vt_fail "Installed-Size is $(field Installed-Size), dpkg-gencontrol counts $dpkg_size"
echo "Installed-Size: $dpkg_size, as dpkg-gencontrol counts"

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
-rw-r--r-- root/root ./usr/share/doc/veltrano/README.md.gz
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
# Every file of the package that the manual page names is in the package.
for named in $(gzip -dc "$root/usr/share/man/man6/veltrano.6.gz" | grep -o '/usr/share/[^ )]*'); do
    [ -f "$root$named" ] || vt_fail "the manual page names $named, which the package lacks"
done
gzip -dc "$root/usr/share/man/man1/veltrano-class.1.gz" | grep -q '^\.TH VELTRANO-CLASS 1 ' ||
    vt_fail "veltrano-class's manual page is not a section 1 page"
gzip -dc "$root/usr/share/doc/veltrano/changelog.gz" |
    grep -q "^veltrano ($VELTRANO_VERSION) " || vt_fail "the changelog has no entry for $VELTRANO_VERSION"
# The copyright file stays as it is, whatever its size; any other document is compressed.
big=$(find "$root/usr/share/doc" -type f ! -name copyright ! -name '*.gz' -size +4k)
[ -z "$big" ] || vt_fail "uncompressed documents over 4 KB: $big"

desktop="$root/usr/share/applications/io.github.veltrano.veltrano.desktop"
desktop-file-validate "$desktop" || vt_fail "desktop-file-validate fails"
# The menu starts the game by its path: a launcher's PATH (systemd's) lacks /usr/games.
[ "$(sed -n 's/^Exec=//p' "$desktop")" = /usr/games/veltrano ] ||
    vt_fail "the menu entry's $(grep ^Exec= "$desktop")"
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
