#!/usr/bin/env bash
# The package installer of tools/packages.sh against stand-ins for dpkg-query, id,
# sudo and apt-get: what it runs, as whom, and what it says when it cannot.
set -u
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-packages.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0

# The stand-ins: FAKE_INSTALLED the packages dpkg knows, FAKE_UID the user, FAKE_APT_FAILS
# an apt-get that fails; every apt-get and sudo call is logged in $work/log.
bin=$work/bin
mkdir -p "$bin"
for tool in grep env cat; do ln -s "$(command -v $tool)" "$bin/$tool"; done
cat >"$bin/dpkg-query" <<'STUB'
#!/bin/bash
package=${!#}
[[ " $FAKE_INSTALLED " == *" $package "* ]] || { echo "no packages found matching $package" >&2; exit 1; }
echo "install ok installed"
STUB
cat >"$bin/id" <<'STUB'
#!/bin/bash
echo "$FAKE_UID"
STUB
cat >"$bin/apt-get" <<'STUB'
#!/bin/bash
echo "${SUDO_BY:-}apt-get $* (DEBIAN_FRONTEND=${DEBIAN_FRONTEND:-})" >>"$LOG"
[ -z "${FAKE_APT_FAILS:-}" ]
STUB
cat >"$bin/sudo" <<'STUB'
#!/bin/bash
SUDO_BY="sudo " exec "$@"
STUB
chmod +x "$bin"/*

# run CASE UID INSTALLED COMMANDS PACKAGES...: the installer (or FUNCTION) with the
# stand-ins, the commands (node, npm, sudo) present as named; prints its status, the
# log, and stderr.
run() {
    local name=$1 uid=$2 installed=$3 commands=$4 command
    shift 4
    rm -rf "$work/path" && mkdir "$work/path"
    for command in dpkg-query id apt-get grep env cat $commands; do
        if [ -e "$bin/$command" ]; then ln -s "$bin/$command" "$work/path/$command"
        else printf '#!/bin/bash\n' >"$work/path/$command" && chmod +x "$work/path/$command"; fi
    done
    : >"$work/log"
    LOG=$work/log FAKE_UID=$uid FAKE_INSTALLED=$installed PATH=$work/path \
        FUNCTION=${FUNCTION:-veltrano_install_packages} \
        "$BASH" -c '. "$0"/tools/packages.sh && "$FUNCTION" "$@"' "$source_dir" "$@" 2>"$work/stderr"
    echo "status $?"
    cat "$work/log"
    cat "$work/stderr"
}

expect() {
    local name=$1 actual=$2 expected=$3
    if [ "$actual" != "$expected" ]; then
        echo "FAIL: $name"
        diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") | sed 's/^/    /'
        failures=$((failures + 1))
    fi
}

expect "nothing missing: nothing run" \
    "$(run all 0 "g++ make" "" g++ make)" "status 0"

expect "as root: one update, then the missing ones only" \
    "$(run root 0 "g++" "" g++ cmake make)" "status 0
apt-get update -qq (DEBIAN_FRONTEND=noninteractive)
apt-get install -y --no-install-recommends cmake make (DEBIAN_FRONTEND=noninteractive)
veltrano: installing cmake make"

expect "a user with sudo: through sudo" \
    "$(run sudo 1000 "" "sudo" tmux)" "status 0
sudo apt-get update -qq (DEBIAN_FRONTEND=noninteractive)
sudo apt-get install -y --no-install-recommends tmux (DEBIAN_FRONTEND=noninteractive)
veltrano: installing tmux"

expect "a user without sudo: the packages and the command, status 1" \
    "$(run nosudo 1000 "g++" "" g++ cmake libncurses-dev)" "status 1
veltrano: missing Debian packages: cmake libncurses-dev
Installing them needs root, and there is no sudo. As root (su -), run:
    apt-get update && apt-get install -y --no-install-recommends cmake libncurses-dev
and then this command again."

expect "node and npm count as there when their commands are, whoever installed them" \
    "$(run node 0 "" "node npm" nodejs npm)" "status 0"

expect "without their commands, nodejs and npm are installed from Debian" \
    "$(run nonode 0 "" "" nodejs npm)" "status 0
apt-get update -qq (DEBIAN_FRONTEND=noninteractive)
apt-get install -y --no-install-recommends nodejs npm (DEBIAN_FRONTEND=noninteractive)
veltrano: installing nodejs npm"

expect "a failed install: status 1 and the command that failed" \
    "$(FAKE_APT_FAILS=1 run fails 1000 "" "sudo" tmux)" "status 1
sudo apt-get update -qq (DEBIAN_FRONTEND=noninteractive)
veltrano: installing tmux
veltrano: installing failed; the command was: sudo apt-get update && apt-get install -y --no-install-recommends tmux"

expect "the build's check: the missing ones and their command in one line, status 1" \
    "$(FUNCTION=veltrano_check_packages run check 1000 "g++" "" g++ cmake)" "status 1
veltrano: missing Debian packages: cmake; install them as root with: apt-get update && apt-get install -y --no-install-recommends cmake  (or run ./veltrano or ./test)"

[ $failures = 0 ] && echo "PASS" || exit 1
