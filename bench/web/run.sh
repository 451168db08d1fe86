#!/usr/bin/env bash
# Builds the browser edition twice (as `make web` does, and with its heap allocations
# counted), runs its benchmarks in headless chromium (about two minutes, most of it a
# real-time countdown) and writes bench/web/RESULTS.md. `make bench-web` runs this.
set -euo pipefail
cd "$(dirname "$0")/../.."
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
jobs=$(nproc 2>/dev/null || echo 2)
build=${BENCH_WEB_BUILD:-build-bench-web}

[ -d web/tests/node_modules/puppeteer-core ] ||
  { echo "bench-web: run npm ci in web/tests first (or ./test)" >&2; exit 1; }
emcmake cmake -S . -B "$build/page" -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build "$build/page" -j "$jobs" >/dev/null
emcmake cmake -S . -B "$build/counting" -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DVELTRANO_WEB_COUNT_ALLOCATIONS=ON >/dev/null
cmake --build "$build/counting" -j "$jobs" >/dev/null

[[ "$build" == /* ]] || build="$PWD/$build"
node bench/web/bench.mjs "$build/page" "$build/counting" bench/web/RESULTS.md
