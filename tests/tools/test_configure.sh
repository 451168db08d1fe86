#!/usr/bin/env bash
# The Makefile's configure steps against a stand-in for cmake: a build directory is
# configured when it has never been, when its last configure failed, and when the tests
# are wanted but it was configured without them; never otherwise. And ./veltrano starts
# the game from the BUILD it was given.
set -u
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-configure.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# The stand-in: a configure writes the cache, and the Makefile unless FAKE_FAILS is set;
# every call is logged.
mkdir -p "$work/bin"
cat >"$work/bin/cmake" <<'STUB'
#!/bin/bash
echo "cmake $*" >>"$LOG"
if [ "$1" = -S ]; then
    mkdir -p "$4"
    for argument; do
        case "$argument" in -DVELTRANO_TESTS=*) echo "VELTRANO_TESTS:BOOL=${argument#*=}" ;; esac
    done >"$4/CMakeCache.txt"
    [ -n "${FAKE_FAILS:-}" ] && exit 1
    touch "$4/Makefile"
fi
# A build makes a game that says where it is.
if [ "$1" = --build ]; then
    printf '#!/bin/sh\necho "the game in %s: $*"\n' "$(cd "$2" && pwd)" >"$2/veltrano"
    chmod +x "$2/veltrano"
fi
exit 0
STUB
chmod +x "$work/bin/cmake"
build=$work/build

# step TARGET: make TARGET with the stand-in; prints its status and the cmake calls.
step() {
    : >"$work/log"
    env -u CI LOG="$work/log" PATH="$work/bin:$PATH" \
        make -s -C "$source_dir" --no-print-directory "$1" BUILD="$build" JOBS=1 >/dev/null 2>&1
    echo "status $?"
    sed "s|$build|BUILD|g" "$work/log"
}

expect() {
    if [ "$2" != "$3" ]; then
        echo "FAIL: $1"
        diff <(printf '%s\n' "$3") <(printf '%s\n' "$2") | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}

configure_game="cmake -S . -B BUILD -DVELTRANO_WERROR=OFF -DVELTRANO_TESTS=OFF"
configure_tests="cmake -S . -B BUILD -DVELTRANO_WERROR=OFF -DVELTRANO_TESTS=ON"
build_game="cmake --build BUILD -j 1 --target veltrano"
build_all="cmake --build BUILD -j 1"

expect "a new build directory: the game alone is configured, then built" \
    "$(step game)" "status 0
$configure_game
$build_game"
expect "configured: the game is only built" \
    "$(step game)" "status 0
$build_game"
expect "the tests wanted: configured again with them" \
    "$(step build)" "status 0
$configure_tests
$build_all"
expect "configured with the tests: the game is only built, in the same directory" \
    "$(step game)" "status 0
$build_game"

export FAKE_FAILS=1
rm -rf "$build"
expect "a failed configure stops the build" \
    "$(step game)" "status 2
$configure_game"
unset FAKE_FAILS
expect "after a failed configure (its cache left behind): configured again" \
    "$(step game)" "status 0
$configure_game
$build_game"

FAKE_FAILS=1 step build >/dev/null
expect "a failed configure of a directory that was built before: configured again" \
    "$(step build)" "status 0
$configure_tests
$build_all"

# make package builds the browser edition (which the class server serves), then configures
# a release build of its own with the hardening flags every time, whatever BUILD was
# configured with (here, with the game alone and no flags). emcmake's own flags are left out.
: >"$work/log"
env -u CI LOG="$work/log" PATH="$work/bin:$PATH" make -s -C "$source_dir" --no-print-directory \
    package BUILD="$build" PACKAGE_BUILD="$work/package" WEB_BUILD="$work/web" JOBS=1 \
    >/dev/null 2>&1
expect "make package: the browser edition, its own release build, the package written in BUILD" \
    "$(sed "s|$work/package|PACKAGE|g; s|$work/web|WEB|g; s|$build|BUILD|g" "$work/log" |
        sed 's|^\(cmake -S . -B WEB -DCMAKE_BUILD_TYPE=MinSizeRel -DVELTRANO_WERROR=OFF\) .*|\1|')" \
    "cmake -S . -B WEB -DCMAKE_BUILD_TYPE=MinSizeRel -DVELTRANO_WERROR=OFF
cmake --build WEB -j 1
cmake -S . -B PACKAGE -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANO_HARDENING=ON \
-DVELTRANO_TESTS=OFF -DVELTRANO_WERROR=OFF -DVELTRANO_PACKAGE_DIR=BUILD
cmake --build PACKAGE -j 1 --target deb"

# ./veltrano starts the game it built, in BUILD as make takes it: an absolute folder as
# it is, a relative one in the source's folder (wherever ./veltrano is run from).
play() {
    (cd / && env -u CI LOG="$work/log" PATH="$work/bin:$PATH" BUILD="$1" JOBS=1 \
        "$source_dir/veltrano" --version 2>&1 | tail -n 1)
}
expect "./veltrano with an absolute BUILD" "$(play "$work/absolute")" \
    "the game in $work/absolute: --version"
expect "./veltrano with a relative BUILD" \
    "$(play "$(realpath --relative-to="$source_dir" "$work/relative")")" \
    "the game in $work/relative: --version"

[ $failures = 0 ] && echo "PASS" || exit 1
