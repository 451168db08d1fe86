#!/usr/bin/env python3
"""A stand-in for the class server in the terminal tests: listens on a SOCK_SEQPACKET
socket, appends every new message of a game (seq one more than the last kept) to a log,
one JSON object a line, and acks as the server does. What it kept survives a restart
(it reads its log back), so a game that resends is acked for what came before.

    class_receiver.py SOCKET LOG     # writes LOG.ready once it listens
"""
import json
import os
import selectors
import socket
import sys

path, log_path = sys.argv[1], sys.argv[2]
kept = {}  # game -> the highest seq in the log
if os.path.exists(log_path):
    with open(log_path) as log:
        for line in log:
            message = json.loads(line)
            kept[message["game"]] = max(kept.get(message["game"], 0), message["seq"])

if os.path.exists(path):
    os.unlink(path)
listener = socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET)
listener.bind(path)
listener.listen(16)
selector = selectors.DefaultSelector()
selector.register(listener, selectors.EVENT_READ)
open(log_path + ".ready", "w").close()


def refuse(connection, why):
    print(f"class_receiver: {why}", file=sys.stderr, flush=True)
    raise OSError(why)


def take(connection, packet):
    try:
        message = json.loads(packet.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        return refuse(connection, f"not JSON in UTF-8: {error}: {packet!r}")
    game = message.get("game")
    if message.get("type") == "hello":
        connection.send(json.dumps({"ack": kept.get(game, 0)}).encode())
        return
    seq = message.get("seq")
    if seq > kept.get(game, 0) + 1:
        return refuse(connection, f"seq {seq} skips ahead of {kept.get(game, 0)}")
    if seq == kept.get(game, 0) + 1:
        with open(log_path, "a") as log:
            log.write(json.dumps(message, ensure_ascii=False) + "\n")
        kept[game] = seq
    connection.send(json.dumps({"ack": kept[game]}, separators=(",", ":")).encode())


while True:
    for key, _ in selector.select():
        if key.fileobj is listener:
            connection, _ = listener.accept()
            selector.register(connection, selectors.EVENT_READ)
            continue
        try:
            packet = key.fileobj.recv(4096)
            if packet:
                take(key.fileobj, packet)
                continue
        except OSError:  # the game went while its ack was on the way
            pass
        selector.unregister(key.fileobj)
        key.fileobj.close()
