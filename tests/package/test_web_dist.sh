#!/usr/bin/env bash
# make web-dist's zip of the browser edition built for the browser tests: one folder
# veltrano-web-<version>/ with the page, and every file the page names beside it.
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v zip >/dev/null && command -v unzip >/dev/null || {
    [ "${CI:-}" = true ] || [ "${VELTRANO_REQUIRE_TOOLS:-}" = 1 ] &&
        fail "zip or unzip is not installed (Debian packages zip, unzip)"
    echo "SKIP: zip or unzip is not installed (Debian packages zip, unzip)"
    exit 77
}
[ -n "${VELTRANO_WEB_DIR:-}" ] && [ -n "${VELTRANO_VERSION:-}" ] ||
    fail "VELTRANO_WEB_DIR or VELTRANO_VERSION is not set"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-web-dist.XXXXXX")
trap 'rm -rf "$dir"' EXIT

zip=$(bash "$source_dir/tools/make_web_dist.sh" "$VELTRANO_WEB_DIR" "$dir" 2>"$dir/log") ||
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
echo "PASS: $(basename "$zip"): $(ls "$site" | tr '\n' ' ')"
