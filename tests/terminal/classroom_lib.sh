# The README's class server for real, shared by the classroom tests: in a mount namespace
# of the test's own (its /etc a copy; /home, /usr/games, /run and /var/log empty), the
# README's steps are run as written, the built game is /usr/games/veltrano, and sshd
# runs Debian 12's own sshd_config with the README's file in sshd_config.d, on 127.0.0.1.
#
#   . "$(dirname "$0")/classroom_lib.sh"     # before anything else: it starts the script again
#   classroom_setup
#   start_sshd classroom                      # the README's recipe; see start_sshd
#   classroom_connect Ann classroom           # a pupil at the first question

# The namespace's mounts go with the script's last process; nothing outside it changes.
if [ -z "${CLASSROOM_NAMESPACE:-}" ] && [ "$(id -u)" = 0 ] &&
    unshare --mount --propagation private -- true 2>/dev/null; then
    CLASSROOM_NAMESPACE=1 exec unshare --mount --propagation private -- bash "$0" "$@"
fi
. "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

[ "$(id -u)" = 0 ] || vt_skip "the class server's recipe is run as root (a user of its own, sshd with PAM)"
vt_need unshare util-linux
vt_need sshd openssh-server
vt_need ssh openssh-client
vt_need ssh-keygen openssh-client
vt_need adduser adduser
vt_need add-shell debianutils
vt_need runuser util-linux
[ -n "${CLASSROOM_NAMESPACE:-}" ] ||
    vt_skip "no mount namespace may be made here (unshare --mount needs CAP_SYS_ADMIN)"

SSHD=$(command -v sshd)
README=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/README.md
KEYS="$VT_DIR/ssh"
mkdir -m 700 "$KEYS"
# What a pupil's planted file would leave behind if it ran: the class user may write here.
RAN=/home/ran

SSHD_PIDS=()
# The clients first (the players' go with the tmux server), so that every session ends,
# then the servers.
classroom_cleanup() {
    local pid
    vt_cleanup
    for pid in "${SSHD_PIDS[@]}"; do
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}
trap classroom_cleanup EXIT

# readme_block PATTERN: the README's indented block whose first line (its indent aside)
# matches the awk PATTERN, without the indent, up to the first line that is neither
# indented nor empty; blank lines at its end dropped.
readme_block() {
    awk -v first="$1" '
        !on && /^    / && substr($0, 5) ~ first { on = 1 }
        on && $0 != "" && !/^    / { exit }
        on { sub(/^    /, ""); print }' "$README" | awk '{ lines[NR] = $0 } $0 != "" { last = NR }
        END { for (i = 1; i <= last; i++) print lines[i] }'
}

# Debian 12's /etc/ssh/sshd_config, its comments aside.
debian_sshd_config() {
    cat <<'CONF'
Include /etc/ssh/sshd_config.d/*.conf
KbdInteractiveAuthentication no
UsePAM yes
X11Forwarding yes
PrintMotd no
AcceptEnv LANG LC_*
Subsystem	sftp	/usr/lib/openssh/sftp-server
CONF
}

classroom_setup() {
    # The namespace: /etc copied (without the machine's ssh keys), /home and /usr/games
    # empty, the built game installed; /run and /var/log empty too, for the logins' records.
    mkdir "$VT_DIR/etc"
    tar -C /etc --exclude=./ssh -cf - . | tar -C "$VT_DIR/etc" -xf - ||
        vt_fail "/etc could not be copied"
    mkdir -m 755 "$VT_DIR/etc/ssh" "$VT_DIR/etc/ssh/sshd_config.d"
    mount --bind "$VT_DIR/etc" /etc || vt_fail "the copy of /etc could not be mounted"
    mount -t tmpfs -o mode=755 tmpfs /home || vt_fail "no /home of the test's own"
    [ -d /usr/games ] || vt_fail "this machine has no /usr/games"
    mount -t tmpfs -o mode=755 tmpfs /usr/games || vt_fail "no /usr/games of the test's own"
    install -m 755 "$VELTRANO_BIN" /usr/games/veltrano
    mount -t tmpfs -o mode=755 tmpfs /run && mount -t tmpfs -o mode=755 tmpfs /var/log ||
        vt_fail "no /run and /var/log of the test's own"
    # An sshd run by root separates its privileges into this directory, which the
    # package's service makes at boot.
    mkdir -m 755 /run/sshd

    # The README's steps, as written; adduser asks for the password twice.
    local steps
    steps=$(readme_block "^apt-get install openssh-server")
    [ -n "$steps" ] || vt_fail "README.md has no server steps that begin with apt-get install openssh-server"
    grep -q '^adduser .* quiz' <<<"$steps" || vt_fail "the README's steps make no user quiz: $steps"
    printf 'the class password\nthe class password\n' |
        bash -euc "$(grep -v '^apt-get ' <<<"$steps")" >"$VT_DIR/steps.log" 2>&1 ||
        vt_fail "the README's steps failed: $(cat "$VT_DIR/steps.log")"
    mkdir -m 1777 "$RAN"

    # The README's file for sshd, and the host's key as its known_hosts line.
    local file
    file=$(readme_block "^MaxStartups ")
    grep -q '^Match User quiz$' <<<"$file" || vt_fail "the README's sshd file has no \"Match User quiz\""
    grep -q '^ *ForceCommand /usr/games/veltrano' <<<"$file" ||
        vt_fail "the README's sshd file has no ForceCommand of the installed game"
    # The manual page shows the same file.
    local manual
    manual=$(awk '/^MaxStartups / { on = 1 } on && /^\.fi$/ { exit } on' "$(dirname "$README")/doc/veltrano.6")
    [ "$manual" = "$file" ] || vt_fail "the manual's sshd file differs from the README's: $manual"
    printf '%s\n' "$file" >/etc/ssh/sshd_config.d/quiz.conf
    debian_sshd_config >/etc/ssh/sshd_config
    ssh-keygen -q -t ed25519 -N "" -f /etc/ssh/ssh_host_ed25519_key || vt_fail "no host key"

    ssh-keygen -q -t ed25519 -N "" -f "$KEYS/pupil_key" || vt_fail "ssh-keygen could not make a key"
    # With keys, as the README says: the pupils' in ~quiz/.ssh/authorized_keys.
    mkdir -p /home/quiz/.ssh
    cp "$KEYS/pupil_key.pub" /home/quiz/.ssh/authorized_keys
    printf '#!/bin/sh\necho "the class password"\n' >"$KEYS/askpass"
    chmod 700 "$KEYS/askpass"

}

# variant_config NAME SED_SCRIPT: a copy of the setup's sshd_config, and of its quiz.conf
# changed by SED_SCRIPT, as /etc/ssh/NAME.conf (for timeouts a test cannot wait for).
variant_config() {
    mkdir -p "/etc/ssh/$1.d"
    sed -e "$2" /etc/ssh/sshd_config.d/quiz.conf >"/etc/ssh/$1.d/quiz.conf"
    debian_sshd_config | sed "s|/etc/ssh/sshd_config.d/|/etc/ssh/$1.d/|" >"/etc/ssh/$1.conf"
}

# start_sshd NAME [CONFIG [OPTION...]]: an sshd on a free port of 127.0.0.1 with CONFIG
# (/etc/ssh/sshd_config unless given) and sshd's -o OPTIONs (which the config's own
# settings win over); its log is $KEYS/NAME.log (at SSHD_LOG_LEVEL, VERBOSE unless set),
# its pid SSHD_PID, and Host NAME in $KEYS/ssh_config reaches it as quiz with the key,
# Host NAME-password with the class password. The known_hosts line is the README's.
start_sshd() {
    local name=$1 config=${2:-/etc/ssh/sshd_config} try port option options=() deadline
    shift $(($# < 2 ? $# : 2))
    for option in "$@"; do options+=(-o "$option"); done
    for ((try = 0; ; try++)); do
        [ $try -lt 20 ] || vt_fail "no free port for sshd on 127.0.0.1"
        port=$((20000 + RANDOM % 40000))
        "$SSHD" -D -e -f "$config" -o ListenAddress=127.0.0.1 -o Port=$port -o PidFile=none \
            -o LogLevel="${SSHD_LOG_LEVEL:-VERBOSE}" "${options[@]}" 2>"$KEYS/$name.log" &
        SSHD_PID=$!
        deadline=$((SECONDS + VT_TIMEOUT))
        until grep -q "Server listening on 127.0.0.1 port $port" "$KEYS/$name.log"; do
            if ! kill -0 "$SSHD_PID" 2>/dev/null; then
                wait "$SSHD_PID" 2>/dev/null
                grep -q "Bind to port $port" "$KEYS/$name.log" && continue 2
                vt_fail "sshd did not start: $(cat "$KEYS/$name.log")"
            fi
            [ $SECONDS -ge $deadline ] && vt_fail "sshd did not listen on port $port"
            sleep 0.05
        done
        break
    done
    SSHD_PIDS+=("$SSHD_PID")
    SSHD_PORT=$port
    cat >>"$KEYS/ssh_config" <<CONF
Host $name $name-password
    HostName 127.0.0.1
    Port $port
    User quiz
    UserKnownHostsFile $KEYS/known_hosts
    StrictHostKeyChecking yes
    SendEnv LANG LC_*
Host $name
    IdentityFile $KEYS/pupil_key
    IdentitiesOnly yes
    BatchMode yes
Host $name-password
    PubkeyAuthentication no
    PreferredAuthentications password
    NumberOfPasswordPrompts 1
CONF
    # The README's line for the pupils' known_hosts, with this server's name.
    local line
    line=$(bash -euc "$(readme_block '^echo "server ' | head -n 1)") && [ -n "$line" ] ||
        vt_fail "the README gives no known_hosts line (echo \"server ...)"
    echo "[127.0.0.1]:$port ${line#server }" >>"$KEYS/known_hosts"
}

# pupil_ssh SESSION HOST [NAME=VALUE...]: the ssh command of a pupil at HOST, with the
# environment given; the password, where one is asked, comes from the class.
pupil_ssh() {
    local session=$1 host=$2
    shift 2
    printf 'env SSH_ASKPASS=%q SSH_ASKPASS_REQUIRE=force ' "$KEYS/askpass"
    [ $# -gt 0 ] && printf '%q ' "$@"
    printf 'ssh -F %q -v -E %q %q; echo $? >%q' "$KEYS/ssh_config" "$KEYS/$session.log" "$host" \
        "$KEYS/$session.status"
}

# classroom_connect SESSION HOST [NAME=VALUE...]: a pupil in an 80 x 25 window of their
# own, logged in through ssh and at the first question.
classroom_connect() {
    VT_SESSION=$1
    vt_tmux new-session -d -s "$1" -x 80 -y 25 "$(pupil_ssh "$@")" ||
        vt_fail "tmux could not start a session"
    vt_enter_menu "$1"
    vt_type 2
    vt_wait_for "What is the capital of"
}

# The games an sshd runs: its descendants that are the installed game.
server_games() {
    ps -e -o pid=,ppid=,args= | awk -v root="$1" '
        { parent[$1] = $2; args = $0; sub(/^ *[0-9]+ +[0-9]+ +/, "", args); command[$1] = args }
        END {
            for (pid in parent) {
                if (command[pid] !~ /^(-?veltrano|\/usr\/games\/veltrano)( |$)/) continue
                for (p = parent[pid]; p > 1; p = parent[p])
                    if (p == root) { print pid; break }
            }
        }'
}

# ssh_ends_with STATUS SESSION: the pupil's ssh ends by itself with STATUS.
ssh_ends_with() {
    vt_wait_until "$2's ssh did not end" test -s "$KEYS/$2.status"
    [ "$(cat "$KEYS/$2.status")" = "$1" ] ||
        vt_fail "$2's ssh ended with $(cat "$KEYS/$2.status"), not $1: $(tail -n 5 "$KEYS/$2.log")"
}
