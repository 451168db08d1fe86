"""A pupil's game for the teacher's page's tests, driven a line at a time on standard input:
`answer right|wrong STATE_INDEX [TYPED]`, `end break|won`, `quit`; prints `ok` after each."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "class_server"))
import class_client  # noqa: E402

game = class_client.Game(sys.argv[1], name=sys.argv[2], source="ssh 127.0.0.1")
game.connect()
print("ok", flush=True)
for line in sys.stdin:
    words = line.split(maxsplit=3)
    if not words or words[0] == "quit":
        break
    if words[0] == "answer":
        game.answer(words[1] == "right", int(words[2]), words[3].rstrip("\n") if len(words) > 3 else None)
    elif words[0] == "end":
        game.end(words[1])
    game.send_new()
    game.wait_acked()
    print("ok", flush=True)
game.drop()
