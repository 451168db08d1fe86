"""A stand-in for a game's record, for the class server's tests: the protocol's messages
over a SOCK_SEQPACKET socket, the unconfirmed ones kept and sent again after a reconnect."""
import json
import os
import secrets
import socket
import time

STATES = [("Alabama", "Montgomery"), ("Ohio", "Columbus"), ("South Dakota", "Pierre"),
          ("Minnesota", "St. Paul"), ("Wyoming", "Cheyenne")]


def packet(kind, game, seq=None, **fields):
    message = {"v": 1, "type": kind, "game": game}
    if seq is not None:
        message.update(seq=seq, at=int(time.time() * 1000))
    message.update(fields)
    return json.dumps(message, ensure_ascii=False).encode()


def connect(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    s.connect(path)
    return s


def closed_by_server(s, timeout=60):
    """True when the server closes the connection (it may first send acks)."""
    s.settimeout(timeout)
    try:
        while True:
            if s.recv(4096) == b"":
                return True
    except (ConnectionResetError, BrokenPipeError):
        return True


class Game:
    """A game's messages, numbered as a game numbers them, and what the server acked."""

    def __init__(self, path, name="Ann", source=""):
        self.path, self.id = path, secrets.token_hex(16)
        self.messages = [packet("start", self.id, 1, name=name, **{"from": source})]
        self.level, self.acked, self.sock = 0, 0, None

    def answer(self, right, state=1, typed=None):
        name, capital = STATES[state]
        self.level = self.level + 1 if right else max(self.level - 1, 0)
        typed = capital if right else (typed if typed is not None else capital + "x")
        seq = len(self.messages) + 1
        self.messages.append(packet("answer", self.id, seq, state=name, opponent="Evil Eye",
                                    answer=typed, right=right, ms=700, level=self.level,
                                    contest=False))

    def end(self, how="break"):
        self.messages.append(packet("end", self.id, len(self.messages) + 1, how=how))

    def connect(self):
        """Connects, says hello and sends what is not acked; False if no server answers."""
        try:
            self.sock = connect(self.path)
            self.sock.send(packet("hello", self.id))
            self.read_ack(block=True)
            for message in self.messages[self.acked:]:
                self.sock.send(message)
            return True
        except OSError:
            self.drop()
            return False

    def drop(self):
        if self.sock:
            self.sock.close()
        self.sock = None

    def send_new(self):
        """Sends the last message made, reconnecting (and resending) when the server went."""
        if self.sock:
            try:
                self.sock.send(self.messages[-1])
                return
            except OSError:
                self.drop()
        self.connect()

    def read_ack(self, block=False):
        if not self.sock:
            raise ConnectionResetError("not connected")
        self.sock.setblocking(block)
        try:
            data = self.sock.recv(4096)
        except BlockingIOError:
            return None
        finally:
            self.sock.setblocking(True)
        if not data:
            raise ConnectionResetError("closed by the server")
        self.acked = max(self.acked, json.loads(data)["ack"])
        return self.acked

    def wait_acked(self, seq=None):
        """Waits until the server has confirmed every message (or seq), reconnecting."""
        seq = len(self.messages) if seq is None else seq
        while self.acked < seq:
            if not self.sock and not self.connect():
                time.sleep(0.05)
                continue
            try:
                self.read_ack(block=True)
            except OSError:
                self.drop()


def wait_for(what, condition, timeout=120):
    """Waits for a state, not for a time: the timeout only ends a test that went wrong."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting for " + what)
        time.sleep(0.02)
