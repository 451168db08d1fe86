"""The class server's faults, on the real veltrano-class with stand-in games: a store it
cannot open, forged messages, the server killed (once, and twenty times while it writes),
a game killed, a full disk, and the rights of the socket and the store.
Usage: serve_faults.py CASE (VELTRANO_CLASS_BIN names the program)."""
import csv
import io
import os
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from class_client import Game, closed_by_server, connect, packet, wait_for  # noqa: E402

BIN = os.environ.get("VELTRANO_CLASS_BIN", "veltrano-class")
SKIP = 77
STARTED = []  # every server process, ended however the case ends
MEMORY_STORES = []


class Server:
    """veltrano-class serve on a store and a socket of the test's; its log kept in a file."""

    def __init__(self, folder, store=None, prefix=(), extra=()):
        self.folder = folder
        self.store = store or os.path.join(folder, "store", "class.db")
        self.socket = os.path.join(folder, "class.sock")
        self.log = os.path.join(folder, "serve.log")
        self.command = [*prefix, BIN, "serve", "--store", self.store, "--socket", self.socket,
                        "--listen", "127.0.0.1:0", *extra]
        self.process = None

    def start(self):
        with open(self.log, "a") as log:
            self.process = subprocess.Popen(self.command, stderr=log)
        STARTED.append(self.process)
        wait_for("the server's socket", self.answering)

    def answering(self):
        if self.process.poll() is not None:
            raise AssertionError("the server ended: " + self.log_text())
        try:
            connect(self.socket).close()
            return True
        except OSError:
            return False

    def kill(self):
        self.process.send_signal(signal.SIGKILL)
        self.process.wait()

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            assert self.process.wait(timeout=60) == 0, "serve did not stop with status 0"

    def log_text(self):
        with open(self.log, errors="replace") as log:
            return log.read()

    def rows(self, what):
        out = subprocess.run([BIN, "export", what, "--store", self.store], check=True,
                             capture_output=True, text=True).stdout
        return list(csv.DictReader(io.StringIO(out)))

    def answers_of(self, game):
        return [row for row in self.rows("answers") if row["game"] == game.id]

    def integrity(self):
        db = sqlite3.connect(self.store)
        try:
            return db.execute("PRAGMA integrity_check").fetchall()
        finally:
            db.close()


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def play(game, answers):
    """Answers that stay low on the track, right and wrong."""
    for i in range(answers):
        game.answer(right=game.level < 5 and i % 3 != 2, state=i % 5)
        game.send_new()


# ---- The cases -----------------------------------------------------------------------

def case_open_failure(folder):
    blocker = os.path.join(folder, "a-file")
    open(blocker, "w").close()
    for store in (blocker + "/class.db", "postgresql:///none?host=" + folder + "/nowhere"):
        run = subprocess.run([BIN, "serve", "--store", store, "--socket",
                              os.path.join(folder, "s.sock"), "--listen", "127.0.0.1:0"],
                             capture_output=True, text=True)
        check(run.returncode == 1, f"status {run.returncode} for {store}")
        check("cannot open the store" in run.stderr, run.stderr)
        check(not os.path.exists(os.path.join(folder, "s.sock")), "a socket without a store")
        print("refused:", run.stderr.strip())
    run = subprocess.run([BIN, "serve", "--frobnicate"], capture_output=True, text=True)
    check(run.returncode == 2 and "unrecognized option '--frobnicate'" in run.stderr,
          run.stderr)


def case_forged(folder):
    server = Server(folder)
    server.start()
    honest = Game(server.socket, "Honest")
    honest.connect()
    play(honest, 3)
    honest.wait_acked()
    started = Game(server.socket)
    forged = {
        "a packet over 2048 bytes": b"{" + b" " * 3000 + b"}",
        "not JSON": b'{"v":1,"type":"hello","game":"',
        "a length that lies": packet("start", started.id, 1, name="x" * 10, **{"from": ""})[:-9],
        "unknown state": packet("start", started.id, 1, name="a", **{"from": ""}),
        "level that does not follow": None,
        "a seq that skips ahead": None,
        "an unknown type": packet("score", started.id, 1, points=99),
    }
    for what, data in forged.items():
        s = connect(server.socket)
        if what in ("unknown state", "level that does not follow", "a seq that skips ahead"):
            game = Game(server.socket)
            s.send(game.messages[0])
            fields = dict(state="Atlantis", opponent="Evil Eye", answer="x", right=False,
                          ms=1, level=0, contest=False)
            if what == "level that does not follow":
                fields.update(state="Ohio", answer="Columbus", right=True, level=7)
            seq = 5 if what == "a seq that skips ahead" else 2
            if what == "a seq that skips ahead":
                fields.update(state="Ohio")
            data = packet("answer", game.id, seq, **fields)
        s.send(data)
        check(closed_by_server(s), what + ": the connection stays open")
        s.close()
    # A flood from one sender: far more packets than a game ever sends at once.
    s = connect(server.socket)
    try:
        for _ in range(100000):
            s.send(packet("hello", started.id))
    except OSError:
        pass
    check(closed_by_server(s), "the flood's connection stays open")
    log = server.log_text()
    for reason in ("over 2048 bytes", "not JSON", "unknown state \"Atlantis\"",
                   "level 7 does not follow from level 0", "seq 5 skips ahead of 1",
                   "unknown type \"score\"", "a flood"):
        check(reason in log, "not logged: " + reason)
    check(all(f"uid {os.getuid()} " in line and " pid " in line
              for line in log.splitlines() if "rejected" in line), "a rejection without uid/pid")
    # The honest game went on through all of it, and the server stayed up.
    play(honest, 3)
    honest.wait_acked()
    check(len(server.answers_of(honest)) == 6, "the honest game's answers")
    check(not any(row["state"] == "Atlantis" for row in server.rows("answers")), "forged stored")
    print(sum("rejected" in line for line in log.splitlines()), "rejections logged, e.g.:",
          next(line for line in log.splitlines() if "level 7" in line))
    server.stop()


def memory_store(folder):
    """A store on /dev/shm: a kill -9 leaves the kernel's page cache as it leaves a disk's,
    and the thousands of commits do not wait for a shared machine's disk."""
    MEMORY_STORES.append(tempfile.mkdtemp(prefix="veltrano-store-", dir=_shm()))
    return os.path.join(MEMORY_STORES[-1], "class.db")


def _shm():
    return "/dev/shm" if os.path.isdir("/dev/shm") else None


def case_kill_server(folder):
    server = Server(folder, store=memory_store(folder))
    server.start()
    games = [Game(server.socket, f"Pupil {n}") for n in range(5)]
    for game in games:
        game.connect()
        play(game, 10)
    games[0].wait_acked(5)
    server.kill()
    for game in games:
        play(game, 5)  # sent while the server is gone: kept by the games
    server.start()
    for game in games:
        play(game, 5)
        game.wait_acked()
    for game in games:
        check(len(server.answers_of(game)) == 20, f"{game.id}: answers lost")
    check(server.integrity() == [("ok",)], "integrity_check")
    print("5 games, 20 answers each, all stored across a kill -9 of the server")
    server.stop()


def case_random_kills(folder):
    server = Server(folder, store=memory_store(folder))
    rng = random.Random(int(os.environ.get("VELTRANO_SEED", "23")))
    games = [Game(server.socket, f"Pupil {n}") for n in range(8)]
    confirmed = {}
    for round_ in range(20):
        server.start()
        for game in games:
            game.drop()
            game.connect()
        # The server writes while it is killed: every game keeps sending until then.
        kill_after = rng.randint(5, 60)
        for step in range(kill_after):
            for game in games:
                play(game, 1)
                try:
                    while game.read_ack() is not None:
                        pass
                except OSError:
                    game.drop()
        server.kill()
        for game in games:
            confirmed[game.id] = game.acked
        check(server.integrity() == [("ok",)], f"integrity_check after kill {round_ + 1}")
        stored = {}
        for row in server.rows("answers"):
            stored[row["game"]] = stored.get(row["game"], 0) + 1
        for game in games:
            # Messages 2.. are answers: an ack of N confirms N - 1 answers.
            check(stored.get(game.id, 0) >= confirmed[game.id] - 1,
                  f"kill {round_ + 1}: confirmed {confirmed[game.id] - 1}, stored "
                  f"{stored.get(game.id, 0)}")
    server.start()
    for game in games:
        game.drop()
        game.wait_acked()
        check(len(server.answers_of(game)) == len(game.messages) - 1, "answers lost at the end")
    print("20 kills -9 while writing: integrity_check ok each time;",
          sum(len(g.messages) - 1 for g in games), "answers, every confirmed one kept")
    server.stop()


def case_kill_game(folder):
    server = Server(folder)
    server.start()
    client = os.path.join(os.path.dirname(os.path.abspath(__file__)), "class_client.py")
    # A game in a process of its own, killed once its third answer is confirmed.
    script = f"""
import sys; sys.path.insert(0, {os.path.dirname(client)!r})
from class_client import Game
g = Game({server.socket!r}, "Killed"); g.connect()
for i in range(3):
    g.answer(right=True); g.send_new()
g.wait_acked(); print(g.id, flush=True)
import time; time.sleep(3600)
"""
    process = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
    game_id = process.stdout.readline().strip()
    process.send_signal(signal.SIGKILL)
    process.wait()
    wait_for("the game shown as a break",
             lambda: any(r["game"] == game_id and r["end"] == "break"
                         for r in server.rows("games")))
    answers = [r for r in server.rows("answers") if r["game"] == game_id]
    check(len(answers) == 3, f"{len(answers)} answers of the killed game")
    print("a game killed after 3 answers: 3 stored, its end 'break'")
    server.stop()


def case_full_disk(folder):
    if os.getuid() != 0:
        print("the full disk needs root to mount a small tmpfs")
        return 1 if os.environ.get("CI") == "true" or os.environ.get(
            "VELTRANO_REQUIRE_TOOLS") == "1" else SKIP
    disk = os.path.join(folder, "disk")
    os.mkdir(disk)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=2m", "tmpfs", disk], check=True)
    try:
        server = Server(folder, store=os.path.join(disk, "class.db"))
        server.start()
        game = Game(server.socket, "Full")
        game.connect()
        play(game, 3)
        game.wait_acked()
        filler = os.path.join(disk, "filler")
        with open(filler, "wb") as f:
            try:
                while True:
                    f.write(b"\0" * 65536)
                    f.flush()
            except OSError:
                pass
        # Answers until the store cannot take them; the server says so and acks none.
        while "cannot be written" not in server.log_text():
            play(game, 20)
            try:
                while game.read_ack() is not None:
                    pass
            except OSError:
                game.drop()
            check(len(game.messages) < 100000, "the store never filled")
        acked_when_full = game.acked
        stored = len(server.answers_of(game))
        check(stored >= acked_when_full - 1, "acked but not stored")
        check(acked_when_full < len(game.messages), "everything acked on a full disk")
        os.unlink(filler)
        game.wait_acked()
        check(len(server.answers_of(game)) == len(game.messages) - 1, "answers lost")
        check("the store is written again" in server.log_text(), "no word of the recovery")
        print(f"full disk: acked {acked_when_full} of {len(game.messages)} messages, "
              f"{stored} answers stored; all {len(game.messages) - 1} after space came back")
        print([line for line in server.log_text().splitlines() if "store" in line])
        server.stop()
    finally:
        subprocess.run(["umount", "-l", disk])


def case_rights(folder):
    if os.getuid() != 0:
        print("the rights test runs the server and a pupil as users of their own: root only")
        return 1 if os.environ.get("CI") == "true" or os.environ.get(
            "VELTRANO_REQUIRE_TOOLS") == "1" else SKIP
    # Ids with no name: nothing is added to the system's users.
    server_uid, pupil_uid, stranger_uid, class_gid = 61230, 61231, 61232, 61233
    os.chown(folder, server_uid, server_uid)
    os.chmod(folder, 0o755)
    as_server = ["setpriv", f"--reuid={server_uid}", f"--regid={server_uid}",
                 f"--groups={class_gid}"]
    server = Server(folder, prefix=as_server, extra=["--group", str(class_gid)])
    server.start()
    mode = os.stat(server.socket)
    check(oct(mode.st_mode & 0o777) == "0o660", f"socket mode {oct(mode.st_mode & 0o777)}")
    check(mode.st_gid == class_gid, "socket group")
    store_dir = os.path.dirname(server.store)
    for path in (store_dir, server.store):
        st = os.stat(path)
        check(st.st_uid == server_uid and st.st_mode & 0o077 == 0,
              f"{path}: owner {st.st_uid}, mode {oct(st.st_mode & 0o777)}")

    def as_user(uid, groups, code):
        return subprocess.run(["setpriv", f"--reuid={uid}", f"--regid={uid}",
                               f"--groups={groups}" if groups else "--clear-groups",
                               sys.executable, "-c", code], capture_output=True, text=True,
                              timeout=120)

    here = os.path.dirname(os.path.abspath(__file__))
    play_code = f"""
import sys; sys.path.insert(0, {here!r})
from class_client import Game
g = Game({server.socket!r}, "Pupil"); g.connect(); g.answer(True); g.send_new(); g.wait_acked()
print(g.id)
"""
    pupil = as_user(pupil_uid, str(class_gid), play_code)
    check(pupil.returncode == 0, "a pupil of the group cannot play: " + pupil.stderr)
    game_id = pupil.stdout.strip()
    rows = [r for r in server.rows("games") if r["game"] == game_id]
    check(rows and rows[0]["user"] == str(pupil_uid), "the game's user is not the kernel's")
    stranger = as_user(stranger_uid, None,
                       f"import socket; socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)"
                       f".connect({server.socket!r})")
    check(stranger.returncode != 0 and "Permission denied" in stranger.stderr,
          "a user outside the group reached the socket")
    for code in (f"open({server.store!r}).read()", f"open({server.store!r}, 'a')",
                 f"import os; os.listdir({store_dir!r})",
                 f"import os; os.unlink({server.store!r})"):
        attempt = as_user(pupil_uid, str(class_gid), code)
        check(attempt.returncode != 0 and "Permission denied" in attempt.stderr,
              "a pupil's shell got at the store: " + code)
    print("socket 0660 group", class_gid, "; store", oct(os.stat(server.store).st_mode & 0o777),
          "in a", oct(os.stat(store_dir).st_mode & 0o777), "folder; the pupil played as uid",
          pupil_uid, "and could not read, change or remove the store")
    server.stop()


def main():
    case = sys.argv[1]
    with tempfile.TemporaryDirectory(prefix="veltrano-serve-") as folder:
        try:
            status = globals()["case_" + case](folder)
        finally:
            for process in STARTED:
                if process.poll() is None:
                    process.kill()
                    process.wait()
            for store in MEMORY_STORES:
                shutil.rmtree(store, ignore_errors=True)
    return status or 0


if __name__ == "__main__":
    sys.exit(main())
