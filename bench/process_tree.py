"""The program's process tree as /proc shows it: its processes, their CPU time by kind (the
program, WebKit's web and network processes) and their proportional memory. Shared by the
benchmarks that read the running program from outside."""

from __future__ import annotations

import os
from pathlib import Path


def process_tree(pid: int) -> list[int]:
    children: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        except (OSError, IndexError, ValueError):  # gone, or caught half-written
            continue
        children.setdefault(ppid, []).append(int(entry))
    tree, todo = [], [pid]
    while todo:
        p = todo.pop()
        tree.append(p)
        todo.extend(children.get(p, []))
    return tree


def pss_mb(pids: list[int]) -> float:
    total_kb = 0
    for p in pids:
        try:
            for line in Path(f"/proc/{p}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total_kb += int(line.split()[1])
                    break
        except OSError:
            pass
    return total_kb / 1024


def cpu_seconds(pids: list[int]) -> float:
    ticks = 0
    for p in pids:
        try:
            stat = Path(f"/proc/{p}/stat").read_text()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        ticks += int(fields[11]) + int(fields[12])  # utime, stime
    return ticks / os.sysconf("SC_CLK_TCK")


def kind_of(pid: int, program_pid: int) -> str:
    if pid == program_pid:
        return "program"
    try:
        comm = Path(f"/proc/{pid}/comm").read_text()
    except OSError:
        return "other"
    return "web" if "WebKitWebProces" in comm else "network" if "WebKitNetwork" in comm else "other"


def cpu_by_kind(pids: list[int], program_pid: int) -> dict[str, float]:
    split: dict[str, float] = {}
    for p in pids:
        kind = kind_of(p, program_pid)
        split[kind] = split.get(kind, 0.0) + cpu_seconds([p])
    return split


def web_process_count(pids: list[int]) -> int:
    count = 0
    for p in pids:
        try:
            if "WebKitWebProces" in Path(f"/proc/{p}/comm").read_text():
                count += 1
        except OSError:
            pass
    return count


def web_processes(pids: list[int]) -> list[int]:
    found = []
    for p in pids:
        try:
            if "WebKitWebProces" in Path(f"/proc/{p}/comm").read_text():
                found.append(p)
        except OSError:
            pass
    return found
