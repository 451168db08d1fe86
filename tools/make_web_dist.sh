#!/usr/bin/env bash
# Zips the browser edition for any static host: what the web build installs (the page,
# its script, the module and its WebAssembly, and whatever else web/CMakeLists.txt
# installs), in a folder veltrano-web-<version>/, every time the commit's.
#   tools/make_web_dist.sh WEB_BUILD_DIR [OUTPUT_DIR]   (OUTPUT_DIR: WEB_BUILD_DIR unless given)
set -euo pipefail
[ $# = 1 ] || [ $# = 2 ] || { echo "usage: $0 WEB_BUILD_DIR [OUTPUT_DIR]" >&2; exit 2; }
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "${2:-$1}"
out=$(cd "${2:-$1}" && pwd)
[ -f "$build/cmake_install.cmake" ] || { echo "veltrano: $build is not a configured build" >&2; exit 1; }
version=$(sed -n 's/^project(Veltrano VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "veltrano: no version in CMakeLists.txt's project()" >&2; exit 1; }
. "$root/tools/release_time.sh"
SOURCE_DATE_EPOCH=$(veltrano_source_date_epoch "$root")

work=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-web.XXXXXX")
trap 'rm -rf "$work"' EXIT
name="veltrano-web-$version"
cmake --install "$build" --prefix "$work/$name" >"$work/install.log" ||
    { cat "$work/install.log" >&2; exit 1; }
find "$work/$name" -type d -exec chmod 755 {} +
find "$work/$name" -type f -exec chmod 644 {} +
find "$work/$name" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
zip="$out/$name.zip"
rm -f "$zip"
# Sorted, every time the commit's in UTC (tools/make_zip.py): the same files give the same
# bytes, and unpack with the same times in any time zone.
(cd "$work" && find "$name" | LC_ALL=C sort | python3 "$root/tools/make_zip.py" "$zip" "$SOURCE_DATE_EPOCH")
echo "$zip"
