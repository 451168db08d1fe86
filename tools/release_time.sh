# The time every file of a release file carries, sourced by the makers of the package and
# of the browser edition's zip (bash), so that two builds of one commit are the same bytes.

# veltrano_source_date_epoch SOURCE_DIR: SOURCE_DATE_EPOCH when it is set; otherwise the
# commit's time, from git in a clone (a worktree too), or from NEWS's time in `make dist`'s
# tarball (git archive gives every file the commit's time). In a clone whose commit cannot
# be read (git missing, a broken repository) it says why and fails: the files' own times
# there are the checkout's, and two builds of one commit would differ.
veltrano_source_date_epoch() {
    local dir=$1 time
    if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
        echo "$SOURCE_DATE_EPOCH"
        return 0
    fi
    # The top of a clone has .git (a folder, or a worktree's file); a tarball has none,
    # even when it was unpacked inside some other clone.
    if [ ! -e "$dir/.git" ]; then
        stat -c %Y "$dir/NEWS"
        return
    fi
    if ! command -v git >/dev/null 2>&1; then
        echo "veltrano: $dir is a git clone, but git is not installed, so its commit's time" \
            "cannot be read; install git (Debian package git) or set SOURCE_DATE_EPOCH" >&2
        return 1
    fi
    # Another user's clone is read as well: git refuses it by default ("dubious
    # ownership"), but reading one commit's time runs nothing of the clone's.
    if ! time=$(git -c safe.directory='*' --no-pager -C "$dir" log -1 --format=%ct 2>&1) ||
        ! [[ "$time" =~ ^[0-9]+$ ]]; then
        echo "veltrano: the commit's time in $dir cannot be read; set SOURCE_DATE_EPOCH." \
            "git says: $time" >&2
        return 1
    fi
    echo "$time"
}
