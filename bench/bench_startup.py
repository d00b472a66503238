#!/usr/bin/env python3
"""Start-up of Quindrel against its floor: from process start to the first frame of the main
window, and peak memory, over whole-process runs of each, alternated. Usage:
    bench_startup.py BUILD_DIR PLATFORM RUNS"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import time


def run(binary, platform):
    env = dict(os.environ, QT_QPA_PLATFORM=platform, QUINDREL_BENCH_T0=str(time.monotonic_ns()))
    process = subprocess.Popen([binary], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0 or not output.strip():
        sys.exit(f"{binary} failed on {platform}")
    return int(output) / 1e6, usage.ru_maxrss / 1024  # milliseconds, MiB


def instructions(binary, platform):
    """Instructions executed up to the first frame, counted by callgrind: the same for the same
    binary and inputs whatever else the machine is doing."""
    env = dict(os.environ, QT_QPA_PLATFORM=platform, QUINDREL_BENCH_T0="0")
    result = subprocess.run(["valgrind", "--tool=callgrind", "--child-silent-after-fork=yes",
                             "--callgrind-out-file=/dev/null", binary],
                            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(re.search(r"Collected : (\d+)", result.stderr).group(1))


def main():
    build, platform, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    binaries = {"Quindrel": f"{build}/bench/startup_probe", "floor": f"{build}/bench/startup_floor"}
    for binary in binaries.values():
        run(binary, platform)  # warm the caches once
    figures = {name: [] for name in binaries}
    # Alternated in the order ABBA, so that neither always runs right after the other.
    for index in range(runs):
        order = list(binaries.items()) if index % 2 == 0 else list(reversed(binaries.items()))
        for name, binary in order:
            figures[name].append(run(binary, platform))

    ours = [statistics.median(f[i] for f in figures["Quindrel"]) for i in (0, 1)]
    floor = [statistics.median(f[i] for f in figures["floor"]) for i in (0, 1)]
    print(f"Start-up to the first frame, {platform} platform, median of {runs} runs each, alternated")
    for label, index, unit in (("time", 0, "ms"), ("peak memory", 1, "MiB")):
        ratio = ours[index] / floor[index]
        verdict = "" if ratio <= 1.10 else "  MISSED"
        print(f"  {label:<12} Quindrel {ours[index]:7.1f} {unit}   floor {floor[index]:7.1f} {unit}"
              f"   ratio {ratio:.2f} (goal <= 1.10){verdict}")
    if shutil.which("valgrind"):
        counts = {name: instructions(binary, platform) for name, binary in binaries.items()}
        print(f"  {'instructions':<12} Quindrel {counts['Quindrel'] / 1e6:7.1f} M    floor {counts['floor'] / 1e6:7.1f} M "
              f"   ratio {counts['Quindrel'] / counts['floor']:.2f} (callgrind, steady from run to run)")


if __name__ == "__main__":
    main()
