#!/usr/bin/env bash
# The manual pages, the game's and veltrano-class's: clean under mandoc -Tlint and
# groff -ww, and their sections in the order that man-pages(7) gives.
set -u
skip() {
    if [ "${CI:-}" = true ] || [ "${VELTRANO_REQUIRE_TOOLS:-}" = 1 ]; then
        echo "FAIL: $* (a missing tool fails the run under CI and in ./test)" >&2
        exit 1
    fi
    echo "SKIP: $*"
    exit 77
}
command -v mandoc >/dev/null || skip "mandoc is not installed (Debian package mandoc)"
command -v groff >/dev/null || skip "groff is not installed (Debian package groff)"
order="NAME|SYNOPSIS|CONFIGURATION|DESCRIPTION|OPTIONS|EXIT STATUS|RETURN VALUE|ERRORS|\
ENVIRONMENT|FILES|VERSIONS|ATTRIBUTES|STANDARDS|NOTES|CAVEATS|BUGS|EXAMPLES|AUTHORS|\
REPORTING BUGS|COPYRIGHT|SEE ALSO"
for page in "$(dirname "$0")"/../../doc/veltrano.6 "$(dirname "$0")"/../../doc/veltrano-class.1; do
    lint=$(mandoc -Tlint "$page" 2>&1) && [ -z "$lint" ] || { echo "FAIL: mandoc -Tlint:"$'\n'"$lint" >&2; exit 1; }
    warnings=$(groff -man -ww -z "$page" 2>&1) && [ -z "$warnings" ] ||
        { echo "FAIL: groff -man -ww:"$'\n'"$warnings" >&2; exit 1; }

    sections=$(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$page")
    misplaced=$(awk -v order="$order" '
        BEGIN { n = split(order, names, "|"); for (i = 1; i <= n; ++i) rank[names[i]] = i }
        ($0 in rank) { if (rank[$0] < last) print $0 " after " lastName; last = rank[$0]; lastName = $0 }
    ' <<<"$sections")
    [ -z "$misplaced" ] || { echo "FAIL: sections out of order: $misplaced"$'\n'"$sections" >&2; exit 1; }
    for needed in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" BUGS AUTHORS COPYRIGHT "SEE ALSO"; do
        grep -qx "$needed" <<<"$sections" || { echo "FAIL: no $needed section" >&2; exit 1; }
    done
    echo "PASS: $(basename "$page"): $(wc -l <<<"$sections") sections, lint-clean"
done
