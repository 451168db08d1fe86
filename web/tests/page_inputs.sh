#!/usr/bin/env bash
# Every file that the service worker keeps, and the one-file edition's icon, is an input
# of the command that writes sw.js and veltrano.html: a newer copy of one writes them
# again. page_inputs.sh WEB_BUILD_DIR
set -euo pipefail
build=$1
[ -f "$build/sw.js" ] || { echo "FAIL: no web build in '$build'"; exit 1; }
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-inputs.XXXXXX")
trap 'rm -rf "$work"' EXIT
mapfile -t files < <(sed -n "s/^  \['\([^.][^']*\)', 'sha256-.*/\1/p" "$build/sw.js")
[ "${#files[@]}" -ge 10 ] || { echo "FAIL: sw.js names ${#files[@]} files"; exit 1; }
failed=0
for file in "${files[@]}" icons/veltrano-32.png; do
    # The link writes veltrano.wasm and veltrano.js together; the .js stands for both.
    [ "$file" = veltrano.wasm ] && continue
    # Newer than the outputs, its contents the same; its time is put back afterwards, so
    # that the build is left as it was.
    touch -r "$build/$file" "$work/time"
    touch -d '+1 second' "$build/$file"
    if ! cmake --build "$build" --target veltrano_web_page >"$work/log" 2>&1; then
        cat "$work/log"
        failed=1
    elif ! grep -q 'The service worker and veltrano.html' "$work/log"; then
        echo "FAIL: a new $file does not write sw.js and veltrano.html again"
        failed=1
    fi
    touch -r "$work/time" "$build/$file"
done
[ $failed = 0 ] && echo "ok   each kept file and the icon is an input of sw.js and veltrano.html"
exit $failed
