#!/usr/bin/env python3
"""quindrel --show against its floor, a bare QCoreApplication program that reads the file: whole
process runs of each, alternated, on a stored and a compressed save state. Usage:
    bench_show.py BUILD_DIR DATA_DIR RUNS"""

import statistics
import subprocess
import sys
import time

GOAL = 1.5


def run(command):
    start = time.perf_counter_ns()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return (time.perf_counter_ns() - start) / 1e6  # milliseconds


def main():
    build, data, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    files = {"stored (Mednafen, raw)": f"{data}/emulator-states/mednafen-1.29.0_raw.mc0",
             "compressed (FCEUX)": f"{data}/emulator-states/fceux-2.6.5_hotkey.fc3"}
    print(f"quindrel --show against a bare QCoreApplication that reads the file, median of {runs} runs each, "
          "alternated")
    print(f"{'file':<24} {'--show':>10} {'floor':>10} {'ratio':>7}  goal")
    for label, path in files.items():
        commands = {"show": [f"{build}/quindrel", "--show", path], "floor": [f"{build}/bench/show_floor", path]}
        for command in commands.values():
            run(command)  # warm the caches once
        times = {name: [] for name in commands}
        for index in range(runs):
            order = list(commands.items()) if index % 2 == 0 else list(reversed(commands.items()))
            for name, command in order:
                times[name].append(run(command))
        show, floor = statistics.median(times["show"]), statistics.median(times["floor"])
        ratio = show / floor
        print(f"{label:<24} {show:>8.2f} ms {floor:>7.2f} ms {ratio:>6.2f}x  <= {GOAL}x "
              f"{'met' if ratio <= GOAL else 'MISSED'}")


if __name__ == "__main__":
    main()
