#!/usr/bin/python3
"""Times programs from outside, at the display: from the fork to the first pixels that reach the X
server (the X Damage extension on the root window), and to the first usable screen (a pixel of the
window taking a given colour). The programs are started in turn, the order turning with each round so
that none always goes first, and each is ended before the next starts.

Each --program is NAME|COMMAND[|X,Y,RRGGBB[|memory]]: X,Y is relative to the program's window, RRGGBB
the colour that pixel has once the screen is usable; "memory" also reads the process's VmRSS and
RssAnon two seconds after that. Without a pixel the first pixels are the usable screen.

Prints one line per start, then for each program the median (min, max) of each figure and its ratio
to the first program's median. Run it on a display nobody else draws on (xvfb.sh).
"""

import argparse
import os
import select
import shlex
import signal
import statistics
import subprocess
import sys
import time

from Xlib import X, display
from Xlib.ext import damage


class Program:
    def __init__(self, spec):
        parts = spec.split("|")
        self.name = parts[0]
        self.command = shlex.split(parts[1])
        self.pixel = None
        if len(parts) > 2 and parts[2]:
            x, y, colour = parts[2].split(",")
            self.pixel = (int(x), int(y), int(colour, 16))
        self.memory = len(parts) > 3 and parts[3] == "memory"
        self.runs = []


def now_ms():
    return time.monotonic_ns() / 1e6


def drain(screen, dmg, quiet_s=0.25, limit_s=3):
    """Waits until nothing has drawn for a while (the root window is painted again where the last
    window was), so that no earlier drawing is taken for the next program's."""
    fd = screen.fileno()
    end = time.monotonic() + limit_s
    while time.monotonic() < end:
        screen.damage_subtract(dmg)
        screen.sync()
        while screen.pending_events():
            screen.next_event()
        ready, _, _ = select.select([fd], [], [], quiet_s)
        if not ready and not screen.pending_events():
            return
        while screen.pending_events():
            screen.next_event()


def window_origin(screen, root):
    """The top-left corner of the largest viewable window on the screen."""
    best = None
    for child in root.query_tree().children:
        try:
            if child.get_attributes().map_state != X.IsViewable:
                continue
            geometry = child.get_geometry()
        except Exception:
            continue
        area = geometry.width * geometry.height
        if best is None or area > best[0]:
            best = (area, geometry.x, geometry.y)
    return None if best is None else best[1:]


def pixel_at(root, x, y):
    image = root.get_image(x, y, 1, 1, X.ZPixmap, 0xFFFFFFFF)
    data = image.data
    # 24-bit depth in 32-bit pixels, least significant byte first: blue, green, red.
    return data[2] << 16 | data[1] << 8 | data[0]


def close_to(colour, wanted, tolerance=24):
    return all(abs((colour >> s & 255) - (wanted >> s & 255)) <= tolerance for s in (0, 8, 16))


def read_memory(pid):
    figures = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("VmRSS", "RssAnon", "RssFile", "RssShmem"):
                figures[key] = int(value.split()[0])
    return figures


def stop(process, how=signal.SIGTERM):
    if process.poll() is None:
        process.send_signal(how)
        try:
            process.wait(3)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def one_start(screen, root, dmg, program, limit_s, how=signal.SIGTERM):
    drain(screen, dmg)
    fd = screen.fileno()
    started = now_ms()
    process = subprocess.Popen(program.command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seen = {"first": None, "usable": None}
    origin = None
    try:
        while now_ms() - started < limit_s * 1000:
            if not screen.pending_events():
                ready, _, _ = select.select([fd], [], [], 0.05)
                if not ready and process.poll() is not None:
                    break
                if not ready:
                    continue
            event = screen.next_event()
            stamp = now_ms() - started
            if event.type != screen.extension_event.DamageNotify:
                continue
            if seen["first"] is None:
                seen["first"] = stamp
                if program.pixel is None:
                    seen["usable"] = stamp
                    break
                origin = window_origin(screen, root)
            if origin is None:
                origin = window_origin(screen, root)
                if origin is None:
                    continue
            area = event.area
            x, y = origin[0] + program.pixel[0], origin[1] + program.pixel[1]
            inside = area.x <= x < area.x + area.width and area.y <= y < area.y + area.height
            if inside and close_to(pixel_at(root, x, y), program.pixel[2]):
                seen["usable"] = stamp
                break
        if program.memory and seen["usable"] is not None:
            time.sleep(2)
            seen.update(read_memory(process.pid))
    finally:
        stop(process, how)
    if seen["first"] is not None and seen["usable"] is not None:
        seen["later"] = seen["usable"] - seen["first"]
    return seen


def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return None, "none"
    median = statistics.median(values)
    return median, f"{median:.1f} (min {min(values):.1f}, max {max(values):.1f}, n {len(values)})"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--limit", type=float, default=10, help="seconds one start may take")
    parser.add_argument("--program", action="append", required=True)
    parser.add_argument("--wrap", default="", help="a command to start each program under (valgrind ...)")
    parser.add_argument("--end-signal", default="TERM",
                        help="how each program is ended: USR2 ends the client without its orderly quit, whose "
                             "work a profile would otherwise count")
    options = parser.parse_args()
    programs = [Program(spec) for spec in options.program]
    for program in programs:
        program.command = shlex.split(options.wrap) + program.command

    screen = display.Display()
    if not screen.has_extension("DAMAGE"):
        sys.exit("the X server has no Damage extension")
    screen.damage_query_version()
    root = screen.screen().root
    dmg = root.damage_create(damage.DamageReportRawRectangles)

    for run in range(options.runs):
        turn = programs[run % len(programs):] + programs[:run % len(programs)]
        for program in turn:
            seen = one_start(screen, root, dmg, program, options.limit, signal.Signals["SIG" + options.end_signal])
            program.runs.append(seen)
            figures = " ".join(f"{k}={v:.1f}" if isinstance(v, float) else f"{k}={v}" for k, v in seen.items())
            print(f"run {run + 1} {program.name}: {figures}", flush=True)

    print(f"medians over {options.runs} starts of each, in turn (milliseconds from the fork; memory in kB):")
    yardstick = {}
    for index, program in enumerate(programs):
        for key in ("first", "usable", "later", "VmRSS", "RssAnon", "RssFile"):
            median, text = summary([r.get(key) for r in program.runs])
            if median is None:
                continue
            if index == 0:
                yardstick[key] = median
            ratio = f"  {median / yardstick[key]:.2f} x {programs[0].name}" if index and yardstick.get(key) else ""
            label = {"first": "first pixels", "usable": "usable screen", "later": "usable-first"}.get(key, key)
            print(f"  {program.name:<12} {label:<14} {text}{ratio}")


if __name__ == "__main__":
    main()
