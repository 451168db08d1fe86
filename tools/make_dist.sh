#!/usr/bin/env bash
# Writes veltrano-<version>.tar.gz, the source of the commit checked out (git archive),
# into OUTPUT_DIR; the version is project()'s in CMakeLists.txt at that commit.
#   tools/make_dist.sh OUTPUT_DIR
set -euo pipefail
[ $# = 1 ] || { echo "usage: $0 OUTPUT_DIR" >&2; exit 2; }
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$root"
git rev-parse --verify -q HEAD >/dev/null || { echo "veltrano: make dist needs a git clone with a commit" >&2; exit 1; }
version=$(git show HEAD:CMakeLists.txt | sed -n 's/^project(Veltrano VERSION \([0-9.]*\) .*/\1/p')
[ -n "$version" ] || { echo "veltrano: no version in CMakeLists.txt's project()" >&2; exit 1; }
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
    echo "veltrano: the tree has changes that are not committed; the tarball has the commit's files" >&2
tarball="$out/veltrano-$version.tar.gz"
# git gzips with -n: the tarball's bytes come from the commit alone. Its modes are 644 and
# 755, not git's default group-writable 664 and 775, which root's tar would keep as they are.
git -c tar.umask=022 archive --format=tar.gz --prefix="veltrano-$version/" -o "$tarball" HEAD
echo "$tarball"
