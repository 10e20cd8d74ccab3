#!/usr/bin/env python3
"""Reads Wine's relay trace of the tool's calls (WINEDEBUG=+timestamp,+pid,+relay
with RelayFromInclude naming the tool's exes) and the session lines that
bench_calls.exe printed, and prints for each session its largest console
calls, with their names and durations, the number above 20 ms, and the
resize of the buffer with the console call after it. Judges nothing.

    console_calls.py TRACE SESSIONS
"""
import re
import sys
from collections import defaultdict

LINE = re.compile(r"^(\d+\.\d+):([0-9a-f]+):([0-9a-f]+):(Call|Ret)\s+([\w.]+)\(")
SESSION = re.compile(r"^session (\S+)\s+pid ([0-9a-f]+)\s+(.*)$")
LIMIT_MS = 20.0
# Calls that wait for the user's next key: their time is the driver's.
INPUT_WAITS = ("ReadConsoleInputA", "ReadConsoleInputW", "WaitForSingleObject",
               "WaitForMultipleObjects")


def short(name):
    return name.split(".", 1)[-1]


def phase(c):
    return "at the start" if c[3] == 0 else f"after input record {c[3]}"


def read_calls(path):
    """Each process's calls in order: (name, start s, duration ms, phase), the
    phase the number of input records read before the call (0: the start)."""
    open_calls = defaultdict(list)
    calls = defaultdict(list)
    records = defaultdict(int)
    with open(path, errors="replace") as trace:
        for line in trace:
            m = LINE.match(line)
            if not m:
                continue
            stamp, pid, tid, kind, name = m.groups()
            stamp = float(stamp)
            key = (pid, tid)
            if kind == "Call":
                open_calls[key].append((name, stamp, len(calls[pid])))
                calls[pid].append(None)  # its place in the order of calls
            else:
                while open_calls[key]:
                    called, start, slot = open_calls[key].pop()
                    if called == name:
                        calls[pid][slot] = (name, start, (stamp - start) * 1000.0, records[pid])
                        if short(name) in INPUT_WAITS[:2]:
                            records[pid] += 1
                        break
    return {pid: [c for c in order if c] for pid, order in calls.items()}


def main():
    calls = read_calls(sys.argv[1])
    sessions = []
    with open(sys.argv[2], errors="replace") as lines:
        for line in lines:
            m = SESSION.match(line.strip())
            if m:
                sessions.append(m.groups())
    for label, pid, times in sessions:
        pid = pid.lstrip("0") or "0"
        own = next((v for k, v in calls.items() if (k.lstrip("0") or "0") == pid), [])
        console = [c for c in own if "Console" in c[0] and short(c[0]) not in INPUT_WAITS]
        other = [c for c in own if "Console" not in c[0] and short(c[0]) not in INPUT_WAITS]
        print(f"{label} (pid {pid}): {times}")
        over = [c for c in console if c[2] > LIMIT_MS]
        print(f"  {len(own)} calls traced, {len(console)} console calls (input waits left out), "
              f"{len(over)} above {LIMIT_MS:.0f} ms")
        for i, c in enumerate(own):
            if short(c[0]) == "SetConsoleScreenBufferSize":
                after = [d for d in own[i + 1:] if "Console" in d[0]][:4]
                text = ", ".join(f"{short(d[0])} {d[2]:.0f} ms" for d in after) or "none"
                print(f"  SetConsoleScreenBufferSize {c[2]:.0f} ms, then: {text}")
        print("  largest console calls:")
        for c in sorted(console, key=lambda c: -c[2])[:8]:
            print(f"    {c[2]:8.1f} ms  {short(c[0]):30} {phase(c)}")
        if other:
            c = max(other, key=lambda c: c[2])
            print(f"  largest other call: {c[2]:.1f} ms  {short(c[0])}")


if __name__ == "__main__":
    main()
