"""Reads an INI file as Python's configparser does and prints the round its
[State] section holds; fails unless that section is one complete round.

    ini_kill_check.py FILE FILLER_SIZE
"""
import configparser
import sys

path, filler_size = sys.argv[1], int(sys.argv[2])
parser = configparser.ConfigParser(strict=False, interpolation=None)
with open(path, encoding="utf-8") as f:
    parser.read_file(f)
state = parser["State"]
n = state["Round"]
want = {"round": n, "check": n, "filler": n + ":" + "f" * filler_size, "end": n}
got = dict(state)
if got != want:
    sys.exit(f"[State] is not one complete round: {sorted(got)} "
             f"round {n}, check {got.get('check')}, end {got.get('end')}, "
             f"filler of {len(got.get('filler', ''))} bytes")
print(n)
