#!/usr/bin/env bash
# The game's first screen from veltrano-class serve against a plain static server, in
# headless chromium (about a minute): builds the page as `make web` does and the class
# server, then writes bench/web/CLASS_PAGE.md. `make bench-class-page` runs this.
set -euo pipefail
cd "$(dirname "$0")/../.."
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=$(nproc 2>/dev/null || echo 2)
web=${BENCH_WEB_BUILD:-build-bench-web}/page
build=${BUILD:-build}

[ -d web/tests/node_modules/puppeteer-core ] ||
  { echo "bench-class-page: run npm ci in web/tests first (or ./test)" >&2; exit 1; }
emcmake cmake -S . -B "$web" -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build "$web" -j "$jobs" >/dev/null
cmake --build "$build" -j "$jobs" --target veltrano-class >/dev/null
node bench/web/class_page.mjs "$PWD/$web" "$PWD/$build/veltrano-class" bench/web/CLASS_PAGE.md
