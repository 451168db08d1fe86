#!/usr/bin/env bash
# make web-dist's zip of the browser edition built for the browser tests: one folder
# veltrano-web-<version>/ with the page, and every file the page names beside it.
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v python3 >/dev/null && command -v unzip >/dev/null || {
    [ "${CI:-}" = true ] || [ "${VELTRANO_REQUIRE_TOOLS:-}" = 1 ] &&
        fail "python3 or unzip is not installed (Debian packages python3, unzip)"
    echo "SKIP: python3 or unzip is not installed (Debian packages python3, unzip)"
    exit 77
}
[ -n "${VELTRANO_WEB_DIR:-}" ] && [ -n "${VELTRANO_VERSION:-}" ] ||
    fail "VELTRANO_WEB_DIR or VELTRANO_VERSION is not set"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-web-dist.XXXXXX")
trap 'rm -rf "$dir"' EXIT

time=1700000000
zip=$(SOURCE_DATE_EPOCH=$time bash "$source_dir/tools/make_web_dist.sh" "$VELTRANO_WEB_DIR" "$dir" \
    2>"$dir/log") ||
    fail "make_web_dist.sh failed: $(cat "$dir/log")"
name="veltrano-web-$VELTRANO_VERSION"
[ "$zip" = "$dir/$name.zip" ] || fail "the zip is $zip"
unzip -q "$zip" -d "$dir/site" || fail "the zip does not unpack"
[ "$(ls "$dir/site")" = "$name" ] || fail "the zip's top: $(ls "$dir/site")"
site="$dir/site/$name"
[ -f "$site/index.html" ] || fail "no index.html"

# What the page loads: the files its HTML names, and the module's WebAssembly.
named=$(grep -Eo '(src|href)="[^":#?]+"' "$site/index.html" | sed 's/^[a-z]*="//; s/"$//')
for file in $named veltrano.js veltrano.wasm; do
    [ -f "$site/$file" ] || fail "$file is not in the zip: $(ls "$site")"
done
# Every file and folder unpacks with the release's time and its mode (644, folders 755) in
# any time zone (POSIX zones 14 hours east and 8 west, which need no tzdata): a zip's own
# times are local, so the time in UTC must go with them.
for zone in KIR-14 PST8; do
    rm -rf "$dir/zone"
    TZ=$zone unzip -q "$zip" -d "$dir/zone" || fail "the zip does not unpack in $zone"
    wrong=$(cd "$dir/zone" && find . -mindepth 1 -printf '%T@ %m %y %p\n' | awk -v time="$time" '
        int($1) != time || ($3 == "d" && $2 != 755) || ($3 == "f" && $2 != 644)')
    [ -z "$wrong" ] || fail "unpacked in $zone, not at @$time or not 644 and 755:"$'\n'"$wrong"
done
echo "PASS: $(basename "$zip"): $(ls "$site" | tr '\n' ' ')"
