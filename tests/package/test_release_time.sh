#!/usr/bin/env bash
# The time the release files carry (tools/release_time.sh) on one table of trees: a
# clone gives its commit's time however it is reached (through a symbolic link, owned by
# another user, a worktree), a tarball its NEWS's, and a clone whose commit cannot be read
# (no git) fails with the reason, never the checkout's time in silence.
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }
if ! command -v git >/dev/null; then
    [ "${CI:-}" = true ] || [ "${VELTRANO_REQUIRE_TOOLS:-}" = 1 ] &&
        fail "git is not installed (Debian package git)"
    echo "SKIP: git is not installed (Debian package git)"
    exit 77
fi
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-release-time.XXXXXX")
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
failures=0
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
unset SOURCE_DATE_EPOCH

# A clone whose one commit was made at 1700000000 and whose files were checked out at
# 1600000000, so that the two cannot be taken for each other.
commit_time=1700000000
checkout_time=1600000000
git init -q "$work/clone"
echo "Veltrano 1.0.0 (2023-11-14)" >"$work/clone/NEWS"
git -C "$work/clone" add NEWS
GIT_AUTHOR_DATE="@$commit_time +0000" GIT_COMMITTER_DATE="@$commit_time +0000" \
    git -C "$work/clone" -c user.name=Pat -c user.email=pat@example.org commit -q -m one
git -C "$work/clone" worktree add -q "$work/worktree" 2>/dev/null
ln -s "$work/clone" "$work/link"
# A tarball's tree (no .git), unpacked inside the clone, whose commit it must not take.
mkdir "$work/clone/unpacked"
echo "Veltrano 1.0.0 (2023-11-14)" >"$work/clone/unpacked/NEWS"
touch -d "@1650000000" "$work/clone/unpacked/NEWS"
find "$work" -name NEWS ! -path '*/unpacked/*' -exec touch -d "@$checkout_time" {} +
# Another user's clone: owned by nobody when this runs as root, and git's own stand-in
# for that (which it takes from its environment) otherwise.
cp -a "$work/clone" "$work/theirs"
if [ "$(id -u)" = 0 ]; then
    chown -R nobody: "$work/theirs"
    theirs=()
else
    theirs=(GIT_TEST_ASSUME_DIFFERENT_OWNER=1)
fi
# Only bash and the tools the script needs, git not among them.
mkdir "$work/bin"
for tool in stat; do ln -s "$(command -v "$tool")" "$work/bin/$tool"; done

# check NAME EXPECTED [ENV...] DIR: the time the script gives for DIR, run with ENV, or
# "fails: ..." and its message when it fails.
check() {
    local name=$1 expected=$2 dir=${*: -1} actual status
    shift 2
    actual=$(env "${@:1:$#-1}" "$BASH" -c '. "$0"; veltrano_source_date_epoch "$1"' \
        "$source_dir/tools/release_time.sh" "$dir" 2>"$work/err")
    status=$?
    [ "$status" = 0 ] || actual="fails: $(cat "$work/err")"
    if [[ "$actual" == $expected ]]; then
        echo "$name: $actual"
    else
        echo "FAIL: $name: \"$actual\", not \"$expected\""
        failures=$((failures + 1))
    fi
}

check "a clone" "$commit_time" "$work/clone"
check "a clone through a symbolic link" "$commit_time" "$work/link"
check "a clone through a symbolic link, with a trailing slash" "$commit_time" "$work/link/"
check "a worktree" "$commit_time" "$work/worktree"
check "another user's clone" "$commit_time" "${theirs[@]}" "$work/theirs"
check "a tarball unpacked inside a clone" 1650000000 "$work/clone/unpacked"
check "SOURCE_DATE_EPOCH wins" 1234567890 SOURCE_DATE_EPOCH=1234567890 "$work/clone"
check "a clone without git" "fails: veltrano: * git is not installed*SOURCE_DATE_EPOCH" \
    PATH="$work/bin" "$work/clone"
check "a clone whose repository is broken" "fails: veltrano: the commit's time * cannot be read*" \
    GIT_DIR="$work/nowhere" "$work/clone"

[ $failures = 0 ] && echo "PASS" || exit 1
