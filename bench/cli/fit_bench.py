#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Times velmora-fit on generated measurements (bench/cli/make_measurements.py: a known pK model
plus noise and 2% gross errors), pinned to one core, and prints seconds, peak memory and the
fit's figures beside those of the model that generated the data. A report, not a test: a slow
figure is printed, never turned into a failure.

    bench/cli/fit_bench.py [--build build/release] [--rows 10000] [--repeat 3]
"""

import argparse
import json
import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))


def run_timed(argv):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    seconds = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        sys.exit("fit_bench.py: %s failed:\n%s" % (" ".join(argv), done.stderr.decode()))
    return seconds, after.ru_utime - before.ru_utime, after.ru_maxrss, done.stdout.decode()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(REPO, "build", "release"))
    parser.add_argument("--rows", type=int, default=10000)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    fit = os.path.join(args.build, "programs", "fit", "velmora-fit")
    if not os.access(fit, os.X_OK):
        sys.exit("fit_bench.py: no %s; build the release preset first" % fit)
    pin = ["taskset", "-c", str(min(os.sched_getaffinity(0)))] if shutil.which("taskset") else []

    with tempfile.TemporaryDirectory() as work:
        data = os.path.join(work, "measured.tsv")
        with open(data, "w") as out:
            made = subprocess.run([sys.executable, os.path.join(HERE, "make_measurements.py"),
                                   str(args.rows)], stdout=out, stderr=subprocess.PIPE,
                                  check=True)
        floor = made.stderr.decode().strip().splitlines()[-1]
        print("velmora-fit on %d generated peptides, one core%s" %
              (args.rows, "" if pin else " (taskset missing: not pinned)"))
        print("%-42s %9s %9s %10s %9s %9s" % ("run", "best s", "user s", "peak MiB",
                                              "train", "CV"))
        for model in ("terminal", "nine"):
            for loss in ("huber", "squared"):
                argv = pin + [fit, "--format", "json", "--model", model, "--loss", loss,
                              "--folds", "5", data]
                runs = [run_timed(argv) for _ in range(args.repeat)]
                best = min(runs, key=lambda r: r[0])
                report = json.loads(best[3])
                label = "--model %s --loss %s --folds 5" % (model, loss)
                print("%-42s %9.2f %9.2f %10.1f %9.4f %9.4f" % (
                    label, best[0], best[1], best[2] / 1024.0,
                    report["fit"]["training"]["rmse"], report["fit"]["cross_validated"]["rmse"]))
        scales = report["scales"]
        print("best built-in scale: %s, RMSE %.4f" % (scales[0]["name"],
                                                     scales[0]["errors"]["rmse"]))
        print("%s (the floor the noise and gross errors set)" % floor)
        print("goal: --model terminal --folds 5 on 10,000 peptides under 30 s on one core")


if __name__ == "__main__":
    main()
