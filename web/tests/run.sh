#!/usr/bin/env bash
# Runs one group of the browser tests: run.sh GROUP. Needs node, chromium and the npm
# packages of package-lock.json (npm ci); without one of them the test is skipped (77),
# or fails under CI and in ./test.
set -uo pipefail
cd "$(dirname "$0")"
missing() {
  echo "$1"
  [ "${CI:-}" = true ] || [ "${VELTRANO_REQUIRE_TOOLS:-}" = 1 ] && exit 1
  echo "SKIP: the browser tests need it"
  exit 77
}
command -v node >/dev/null 2>&1 || missing "node is not installed"
[ -n "${CHROMIUM:-}" ] || command -v chromium >/dev/null 2>&1 || [ -x /usr/bin/chromium ] ||
  missing "chromium is not installed"
[ -d node_modules/puppeteer-core ] || missing "puppeteer-core is not installed (npm ci in web/tests)"
[ -f "${VELTRANO_WEB_DIR:-}/veltrano.wasm" ] || { echo "FAIL: no web build in '${VELTRANO_WEB_DIR:-}'"; exit 1; }
[ "$1" = class ] && exec node class_test.mjs
[ "$1" = class_served ] && exec node class_served_test.mjs
exec node browser_test.mjs "$1"
