#!/usr/bin/env bash
# The command line, with standard input not a terminal (and no terminal at all): --help
# and --version on standard output with status 0 (1 when it cannot be written), a wrong
# word on standard error, one line and the usage hint, with status 2. None of them needs
# or touches a terminal.
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "${VELTRANO_BIN:-}" ] || fail "VELTRANO_BIN is not set to the game"
[ -n "${VELTRANO_VERSION:-}" ] || fail "VELTRANO_VERSION is not set"
dir=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-options.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# check WORDS STATUS STDOUT STDERR: the game run with WORDS (one string, split on spaces),
# its input /dev/null, no TERM and no controlling terminal.
check() {
    local status
    # shellcheck disable=SC2086 # the words are meant to split
    env -u TERM setsid "$VELTRANO_BIN" $1 </dev/null >"$dir/out" 2>"$dir/err"
    status=$?
    [ "$status" = "$2" ] || fail "veltrano $1: status $status, not $2; stderr: $(cat "$dir/err")"
    [ "$(cat "$dir/out")" = "$3" ] ||
        fail "veltrano $1: standard output is"$'\n'"$(cat "$dir/out")"$'\n'"expected:"$'\n'"$3"
    [ "$(cat "$dir/err")" = "$4" ] ||
        fail "veltrano $1: standard error is"$'\n'"$(cat "$dir/err")"$'\n'"expected:"$'\n'"$4"
    echo "veltrano $1: status $status"
}

help=$("$VELTRANO_BIN" --help </dev/null)
[[ "$help" == "Usage: veltrano [OPTION]"$'\n'* ]] || fail "--help does not start with the usage: $help"
for option in --help --version --class=SOCKET; do
    grep -Eq "^ +$option +[a-z]" <<<"$help" || fail "--help has no line for $option: $help"
done
hint="Try 'veltrano --help' for more information."

check "--help" 0 "$help" ""
check "--version" 0 "veltrano $VELTRANO_VERSION" ""
check "--help --bogus" 0 "$help" ""
check "--bogus" 2 "" "veltrano: unrecognized option '--bogus'"$'\n'"$hint"
check "-h" 2 "" "veltrano: unrecognized option '-h'"$'\n'"$hint"
check "Ann" 2 "" "veltrano: unexpected argument 'Ann'"$'\n'"$hint"
check "-- --help" 2 "" "veltrano: unexpected argument '--help'"$'\n'"$hint"
# Output that cannot be written is a failure, said on standard error: a full disk, and
# standard output closed.
for option in --help --version; do
    for output in ">/dev/full" ">&-"; do
        eval "\"\$VELTRANO_BIN\" $option </dev/null $output 2>\"\$dir/err\""
        status=$?
        [ "$status" = 1 ] && grep -q '^veltrano: write error: ' "$dir/err" ||
            fail "veltrano $option $output: status $status, stderr: $(cat "$dir/err")"
        echo "veltrano $option $output: status $status, $(cat "$dir/err")"
    done
done
check "--class" 2 "" "veltrano: option '--class' requires an argument"$'\n'"$hint"
check "--class= --help" 2 "" "veltrano: option '--class' requires an argument"$'\n'"$hint"
check "--class /run/class.sock --help" 0 "$help" ""
long=/$(printf 'x%.0s' $(seq 108))
check "--class=$long" 2 "" "veltrano: the class socket's path is too long: '$long'"$'\n'"$hint"
# No word at all still wants a terminal: the game's own refusal, status 1; so does a
# game with a class socket, whether or not a server is there.
for words in "" "--class=$dir/absent.sock"; do
    # shellcheck disable=SC2086 # the words are meant to split
    env -u TERM setsid "$VELTRANO_BIN" $words </dev/null >"$dir/out" 2>"$dir/err"
    status=$?
    [ "$status" = 1 ] && grep -q terminal "$dir/err" ||
        fail "veltrano $words: status $status, $(cat "$dir/err")"
done
echo "PASS"
