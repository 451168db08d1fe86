#!/usr/bin/env bash
# Builds the Debian package veltrano_<version>_<arch>.deb from a build of the game and its
# class server: their installed files staged in a scratch root, the copyright and a
# changelog made from NEWS beside them, the class server's maintainer scripts, every time
# in it the commit's (SOURCE_DATE_EPOCH), then dpkg-deb. Two runs
# on one commit give the same bytes, wherever the build directory is.
#   tools/make_deb.sh SOURCE_DIR BUILD_DIR VERSION OUTPUT_DIR
# The maintainer is the packager's, as dch finds it: DEBFULLNAME and DEBEMAIL (or NAME and
# EMAIL; DEBEMAIL may hold "Name <address>" on its own).
set -euo pipefail
[ $# = 4 ] || { echo "usage: $0 SOURCE_DIR BUILD_DIR VERSION OUTPUT_DIR" >&2; exit 2; }
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
version=$3
mkdir -p "$4"
out=$(cd "$4" && pwd)
arch=$(dpkg --print-architecture)
deb="$out/veltrano_${version}_$arch.deb"

# ---- The times and the maintainer ---------------------------------------------------------

. "$src/tools/release_time.sh"
SOURCE_DATE_EPOCH=$(veltrano_source_date_epoch "$src")
export SOURCE_DATE_EPOCH

name=${DEBFULLNAME:-${NAME:-}}
email=${DEBEMAIL:-${EMAIL:-}}
if [[ "$email" =~ ^(.*[^ ])\ *\<(.*)\>$ ]]; then
    name=${name:-${BASH_REMATCH[1]}}
    email=${BASH_REMATCH[2]}
fi
if [ -z "$name" ] || [ -z "$email" ]; then
    echo "veltrano: DEBFULLNAME and DEBEMAIL are not set; the package names a placeholder" \
        "maintainer, which lintian rejects (bogus-mail-host)" >&2
    name=${name:-The Veltrano developers}
    email=${email:-veltrano@localhost}
fi
maintainer="$name <$email>"

# ---- The files ----------------------------------------------------------------------------

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr --component game >"$work/install.log" ||
    { cat "$work/install.log" >&2; exit 1; }
# The browser edition that veltrano-class serve gives the pupils, from a web build
# (make web) when VELTRANO_WEB_BUILD names one.
if [ -n "${VELTRANO_WEB_BUILD:-}" ]; then
    DESTDIR="$root" cmake --install "$VELTRANO_WEB_BUILD" --prefix /usr/share/veltrano/web \
        >>"$work/install.log" || { cat "$work/install.log" >&2; exit 1; }
    chmod -R u=rwX,go=rX "$root/usr/share/veltrano"
fi
programs=("$root/usr/games/veltrano" "$root/usr/bin/veltrano-class")
# Stripped as Debian's own packages are: no symbols, no compiler's comment.
strip --remove-section=.comment --remove-section=.note "${programs[@]}"
# Debian 12 keeps systemd's units under /lib (its tmpfiles.d and sysusers.d under /usr/lib).
mkdir -p "$root/lib/systemd"
mv "$root/usr/lib/systemd/system" "$root/lib/systemd/system"
rmdir "$root/usr/lib/systemd"
# The class server is the teacher's command beside the game, and so in /usr/bin.
install -d "$root/usr/share/lintian/overrides"
install -m 644 "$src/tools/deb/lintian-overrides" "$root/usr/share/lintian/overrides/veltrano"
doc="$root/usr/share/doc/veltrano"
install -d "$doc"
install -m 644 "$src/tools/deb/copyright" "$doc/copyright"

# NEWS as a Debian changelog: each "Veltrano X (YYYY-MM-DD)" heading becomes an entry of
# version X, its items as they stand, signed by the maintainer on that day.
awk -v maintainer="$maintainer" '
    function sign() { if (date != "") { print ""; print " -- " maintainer "  " date; print "" } }
    /^Veltrano [^ ]+ \([0-9-]+\)$/ {
        sign()
        version = $2
        day = substr($3, 2, 10)
        cmd = "LC_ALL=C date -u -R -d " day
        cmd | getline date
        close(cmd)
        print "veltrano (" version ") unstable; urgency=medium"
        print ""
        next
    }
    /^  / { print; next }
    END { sign() }
' "$src/NEWS" | sed '$d' | gzip -9n >"$doc/changelog.gz"

# Modes and times that do not depend on the umask or the clock of the build.
find "$root" -type d -exec chmod 755 {} +
find "$root" -type f -exec chmod 644 {} +
chmod 755 "${programs[@]}"

# ---- The control data ---------------------------------------------------------------------

# dpkg-shlibdeps wants a source package around it: an empty debian/control will do.
mkdir -p "$work/shlibs/debian" "$root/DEBIAN"
: >"$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "${programs[@]}" 2>"$work/shlibs.log") ||
    { cat "$work/shlibs.log" >&2; exit 1; }
depends=${depends#shlibs:Depends=}
size=$(du -sk --apparent-size --exclude=DEBIAN "$root" | cut -f1)

cat >"$root/DEBIAN/control" <<CONTROL
Package: veltrano
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Section: games
Priority: optional
Description: quiz game on the state capitals of the United States
 Veltrano asks for the capitals of the fifty U.S. states on an 80 x 25
 colour character screen in the terminal. The player walks a track of
 fifty levels: a right answer moves the player a level on, a wrong answer
 a level back. At the goal a final contest asks all fifty capitals in turn.
 .
 The menu also shows the instructions, a table of every state with its
 capital and the high scores of the run. The game works locally or over SSH,
 in any terminal of at least 80 x 25.
 .
 For a class on one server, veltrano-class keeps the record of every game
 (each answer as typed, right or wrong, its time and level) in SQLite or
 PostgreSQL, and shows the teacher a report, a live table and CSV exports.
 Its systemd service is installed disabled.
CONTROL
for script in postinst prerm postrm; do
    install -m 755 "$src/tools/deb/$script" "$root/DEBIAN/$script"
done
(cd "$root" && find usr lib -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
