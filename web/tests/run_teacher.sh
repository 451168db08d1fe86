#!/usr/bin/env bash
# Runs the teacher's page's browser tests. Needs node, chromium, python3 and the npm
# packages of package-lock.json (npm ci); without one the test is skipped (77), or fails
# under CI and in ./test.
set -uo pipefail
cd "$(dirname "$0")"
missing() {
  echo "$1"
  [ "${CI:-}" = true ] || [ "${VELTRANO_REQUIRE_TOOLS:-}" = 1 ] && exit 1
  echo "SKIP: the teacher's page's tests need it"
  exit 77
}
command -v node >/dev/null 2>&1 || missing "node is not installed"
command -v python3 >/dev/null 2>&1 || missing "python3 is not installed"
[ -n "${CHROMIUM:-}" ] || command -v chromium >/dev/null 2>&1 || [ -x /usr/bin/chromium ] ||
  missing "chromium is not installed"
[ -d node_modules/puppeteer-core ] || missing "puppeteer-core is not installed (npm ci in web/tests)"
[ -d node_modules/axe-core ] || missing "axe-core is not installed (npm ci in web/tests)"
exec node teacher_test.mjs
