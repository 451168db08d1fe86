# The time every file of a release file carries, sourced by the makers of the package and
# of the browser edition's zip (bash), so that two builds of one commit are the same bytes.

# veltrano_source_date_epoch SOURCE_DIR: SOURCE_DATE_EPOCH when it is set; otherwise the
# commit's time, from git in a clone, or from NEWS's time in `make dist`'s tarball (git
# archive gives every file the commit's time).
veltrano_source_date_epoch() {
    if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
        echo "$SOURCE_DATE_EPOCH"
    elif [ "$(git -C "$1" rev-parse --show-toplevel 2>/dev/null)" = "$1" ]; then
        git -C "$1" log -1 --format=%ct
    else
        stat -c %Y "$1/NEWS"
    fi
}
