# The Debian packages the game and its tests need, and the one function that installs
# those missing. Sourced by ./veltrano, ./test and .ci/run (bash).

# What building and playing the game needs (libncurses-dev: terminfo's header and library).
VELTRANO_GAME_PACKAGES=(g++ cmake make libncurses-dev)
# What veltrano-class, the class server and the teacher's views, adds: SQLite, libpq
# (PostgreSQL's client library), the server's JSON parser and Boost.Asio; ncurses (for
# watch) is the game's already.
VELTRANO_CLASS_PACKAGES=(libsqlite3-dev libpq-dev nlohmann-json3-dev libboost1.81-dev)
# What the tests add: GoogleTest, the terminal tests' tmux, fake clock and process
# tools and the locale sources (an ISO-8859-1 locale is made for typing in 8 bits),
# the Debian package's tools and its checkers (lintian, hardening-check from devscripts,
# desktop-file-validate, appstreamcli), the manual page's checkers (mandoc, groff), zip
# and unzip for the browser edition's release file, the browser edition's compiler,
# browser and npm, and the SSH server and client of the classroom test (an sshd of its
# own on loopback), and python3 for the class server's fault tests and their stand-in games.
VELTRANO_TEST_PACKAGES=(libgtest-dev tmux faketime libfaketime procps locales dpkg-dev file
    lintian devscripts desktop-file-utils appstream mandoc groff zip unzip
    emscripten chromium nodejs npm openssh-server openssh-client adduser
    postgresql)
# Python, for the icons' check and the terminal tests' look at a tty's input queue.
VELTRANO_TEST_PACKAGES+=(python3)

# Packages that are needed only for a command they bring, which may come from
# elsewhere (Node.js from its own packages, say): present when the command is.
declare -A VELTRANO_PACKAGE_COMMAND=([nodejs]=node [npm]=npm)

# veltrano_missing_packages PACKAGE...: prints those not installed, one a line.
veltrano_missing_packages() {
    local package command
    for package in "$@"; do
        command=${VELTRANO_PACKAGE_COMMAND[$package]:-}
        if [ -n "$command" ]; then
            command -v "$command" >/dev/null 2>&1 && continue
        elif dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q ' installed$'; then
            continue
        fi
        echo "$package"
    done
}

# The command that installs PACKAGE... as root.
veltrano_install_command() {
    echo "apt-get update && apt-get install -y --no-install-recommends $*"
}

# veltrano_check_packages PACKAGE...: names the missing ones in one line, with the
# command that installs them, and returns 1; returns 0 when none is missing.
veltrano_check_packages() {
    local -a missing
    command -v dpkg-query >/dev/null 2>&1 || return 0
    mapfile -t missing < <(veltrano_missing_packages "$@")
    [ ${#missing[@]} -gt 0 ] || return 0
    echo "veltrano: missing Debian packages: ${missing[*]}; install them as root with:" \
        "$(veltrano_install_command "${missing[@]}")  (or run ./veltrano or ./test)" >&2
    return 1
}

# veltrano_install_packages PACKAGE...: installs those missing with apt-get, as root
# or through sudo; where neither can be done, says in one message which packages are
# missing and the command that installs them, and returns 1.
veltrano_install_packages() {
    local -a missing as_root
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "veltrano: not a Debian system; make sure these are installed: $*" >&2
        return 0
    fi
    mapfile -t missing < <(veltrano_missing_packages "$@")
    [ ${#missing[@]} -gt 0 ] || return 0
    if [ "$(id -u)" = 0 ]; then
        as_root=()
    elif command -v sudo >/dev/null 2>&1; then
        as_root=(sudo)
    else
        {
            echo "veltrano: missing Debian packages: ${missing[*]}"
            echo "Installing them needs root, and there is no sudo. As root (su -), run:"
            echo "    $(veltrano_install_command "${missing[@]}")"
            echo "and then this command again."
        } >&2
        return 1
    fi
    echo "veltrano: installing ${missing[*]}" >&2
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y --no-install-recommends "${missing[@]}" || {
        echo "veltrano: installing failed; the command was:" \
            "${as_root[*]}${as_root:+ }$(veltrano_install_command "${missing[@]}")" >&2
        return 1
    }
}

# veltrano_install_npm_packages ROOT: the browser tests' npm packages (puppeteer-core),
# exactly as web/tests/package-lock.json has them, when they are missing or older.
veltrano_install_npm_packages() {
    local dir="$1/web/tests"
    [ "$dir/node_modules/.package-lock.json" -nt "$dir/package-lock.json" ] && return 0
    echo "veltrano: installing the browser tests' npm packages (npm ci in web/tests)" >&2
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error) || {
        echo "veltrano: npm ci in web/tests failed" >&2
        return 1
    }
}

# What `make test-32bit` adds: the 32-bit compilers and the i386 libraries it links and
# preloads (veltrano_add_architecture i386 first).
VELTRANO_32BIT_PACKAGES=(gcc-multilib g++-multilib libncurses-dev:i386 libgtest-dev:i386
    libfaketime:i386)

# veltrano_add_architecture ARCH: lets dpkg install ARCH's packages beside the machine's
# own (as root; the next veltrano_install_packages updates the lists).
veltrano_add_architecture() {
    [[ $'\n'$(dpkg --print-foreign-architectures)$'\n' == *$'\n'"$1"$'\n'* ]] && return 0
    [ "$(id -u)" = 0 ] || { echo "veltrano: as root, run: dpkg --add-architecture $1" >&2; return 1; }
    dpkg --add-architecture "$1"
}
