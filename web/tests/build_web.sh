#!/usr/bin/env bash
# Builds the browser edition for the browser tests: build_web.sh SOURCE_DIR BUILD_DIR.
# Without emscripten the tests are skipped (77), or fail under CI and in ./test.
set -euo pipefail
source_dir=$1 build_dir=$2
if ! command -v emcmake >/dev/null 2>&1; then
  echo "emscripten (emcmake) is not installed"
  [ "${CI:-}" = true ] || [ "${VELTRANO_REQUIRE_TOOLS:-}" = 1 ] && exit 1
  echo "SKIP: the browser tests need emscripten"
  exit 77
fi
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
werror=OFF
[ "${CI:-}" = true ] && werror=ON
emcmake cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DVELTRANO_WERROR=$werror >/dev/null
cmake --build "$build_dir" -j "${JOBS:-4}"
