#!/usr/bin/env bash
# piuparts on the Debian package: installed with its dependencies into a fresh Debian 12
# chroot (debootstrap's minbase, from Debian's archive), removed and purged, with nothing
# left behind; once it is installed, its user, group and folders are checked. As root.
# The chroot's tarball is made once and kept in CACHE_DIR: a run takes under a minute,
# the first one (debootstrap) about two more.
#   tools/piuparts.sh DEB CACHE_DIR
# VELTRANO_DEBIAN_MIRROR picks the archive (http://deb.debian.org/debian); the whole run is
# bounded by VELTRANO_PIUPARTS_TIMEOUT seconds (1200).
set -euo pipefail
[ $# = 2 ] || { echo "usage: $0 DEB CACHE_DIR" >&2; exit 2; }
deb=$(realpath "$1")
mkdir -p "$2"
cache=$(cd "$2" && pwd)
mirror=${VELTRANO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
limit=${VELTRANO_PIUPARTS_TIMEOUT:-1200}
[ "$(id -u)" = 0 ] || { echo "veltrano: piuparts needs root" >&2; exit 1; }
for tool in piuparts debootstrap; do
    command -v "$tool" >/dev/null ||
        { echo "veltrano: $tool is missing: apt-get install $tool" >&2; exit 1; }
done

base="$cache/bookworm-minbase.tgz"
if [ ! -s "$base" ]; then
    work=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-piuparts.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    echo "veltrano: making the Debian 12 chroot for piuparts (once) in $base"
    timeout "$limit" debootstrap --variant=minbase bookworm "$work/chroot" "$mirror" \
        >"$work/debootstrap.log" 2>&1 || { tail -20 "$work/debootstrap.log" >&2; exit 1; }
    tar -C "$work/chroot" -czf "$base.part" .
    mv "$base.part" "$base"
fi

# tools/piuparts/ holds the checks piuparts runs in the chroot after the install.
timeout "$limit" piuparts --basetgz="$base" --distribution=bookworm --mirror="$mirror main" \
    --scriptsdir="$(cd "$(dirname "$0")/piuparts" && pwd)" \
    --log-file="$cache/piuparts.log" "$deb" >/dev/null || {
    tail -40 "$cache/piuparts.log" >&2
    echo "veltrano: piuparts fails; its log: $cache/piuparts.log" >&2
    exit 1
}
grep -E 'PASS:|FAIL:' "$cache/piuparts.log" || true
