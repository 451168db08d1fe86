#!/usr/bin/env bash
# make dist's tarball, unpacked in a scratch folder: it holds only files that git lists,
# and its own ./veltrano builds the game there (--version: the build, then no play and no
# terminal) and names the version.
set -u
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() {
    if [ "${CI:-}" = true ] || [ "${VELTRANO_REQUIRE_TOOLS:-}" = 1 ]; then
        fail "$* (a missing tool fails the run under CI and in ./test)"
    fi
    echo "SKIP: $*"
    exit 77
}
command -v git >/dev/null || skip "git is not installed (Debian package git)"
[ -n "${VELTRANO_VERSION:-}" ] || fail "VELTRANO_VERSION is not set"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
# Unpacked from the tarball itself, there is no commit to pack: not a missing tool.
git -C "$source_dir" rev-parse --verify -q HEAD >/dev/null 2>&1 ||
    { echo "SKIP: the source is not a git clone"; exit 77; }
dir=$(mktemp -d "${TMPDIR:-/tmp}/veltrano-dist.XXXXXX")
trap 'rm -rf "$dir"' EXIT

tarball=$(bash "$source_dir/tools/make_dist.sh" "$dir" 2>"$dir/dist.log") ||
    fail "make_dist.sh failed: $(cat "$dir/dist.log")"
[ "$(basename "$tarball")" = "veltrano-$VELTRANO_VERSION.tar.gz" ] || fail "the tarball is $tarball"
# Nothing in it writable by the group or others, whatever the unpacker's umask.
writable=$(tar -tvzf "$tarball" | awk 'substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w"')
[ -z "$writable" ] || fail "entries writable by the group or others:"$'\n'"$writable"
mkdir "$dir/fresh"
tar -xzf "$tarball" -C "$dir/fresh" || fail "the tarball does not unpack"
top="$dir/fresh/veltrano-$VELTRANO_VERSION"
[ "$(ls "$dir/fresh")" = "veltrano-$VELTRANO_VERSION" ] || fail "the tarball's top: $(ls "$dir/fresh")"

# Nothing but what git lists: no build output, no scratch file, no ignored file.
(cd "$top" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$dir/unpacked"
git -C "$source_dir" ls-files | LC_ALL=C sort >"$dir/listed"
extra=$(LC_ALL=C comm -23 "$dir/unpacked" "$dir/listed")
[ -z "$extra" ] || fail "files in the tarball that git ls-files does not list:"$'\n'"$extra"
for file in LICENSE NEWS README.md veltrano test CMakeLists.txt doc/veltrano.6; do
    [ -e "$top/$file" ] || fail "the tarball has no $file"
done

# Its own ./veltrano builds the game alone in its own build directory.
(cd "$dir" && env -u BUILD JOBS=4 "$top/veltrano" --version) >"$dir/out" 2>"$dir/build.log" ||
    fail "./veltrano --version in the unpacked tarball failed: $(tail -20 "$dir/build.log")"
[ "$(tail -n 1 "$dir/out")" = "veltrano $VELTRANO_VERSION" ] ||
    fail "./veltrano --version printed: $(tail -n 3 "$dir/out")"
[ -x "$top/build/veltrano" ] || fail "no build/veltrano in the unpacked tarball"
echo "PASS: $(basename "$tarball"), $(stat -c %s "$tarball") bytes, $(wc -l <"$dir/unpacked") files"
