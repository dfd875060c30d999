#!/usr/bin/python3
# SPDX-License-Identifier: Apache-2.0
"""Time the velmora Python package against its goals and print them as a Markdown table.

  - isoelectric_point() of 1,000,000 generated tryptic peptides (6 to 30 residues) as a list
    of str, on one thread: at least 3 M peptides/s, and at least 100 times Biopython's
    ProteinAnalysis(seq).isoelectric_point() loop over the same peptides (timed on --sample
    of them, its rate taken as the whole list's);
  - the same with threads=0: at least 5 times one thread;
  - table() of the 105 MB synthetic proteome within 1.3 times velmora-cli writing the same
    table to /dev/null at the same thread count (1, and every core), and its memory at most
    the DataFrame's own size (memory_usage(deep=True)) plus 32 MiB.

Each figure is the best of --runs. The data are made by bench/cli/make_peptides.py and
make_proteome.py with their default seeds, and cached in --data (build/bench).

  bench/python/python_bench.py [--build build/release] [--runs 5] [--sample 50000]
"""

import argparse
import os
import platform
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# Run in a fresh interpreter: peak memory of table() beyond what the interpreter and the
# imports hold, and the frame's own size.
MEMORY_PROBE = r"""
import sys, velmora, pandas
def status(key):
    for line in open("/proc/self/status"):
        if line.startswith(key + ":"):
            return int(line.split()[1]) * 1024
before = status("VmRSS")
frame = velmora.table(sys.argv[1], threads=int(sys.argv[2]))
peak = status("VmHWM")
print(peak - before, int(frame.memory_usage(deep=True).sum()), len(frame))
"""


def best(runs, work):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return min(times)


def cached(path, command):
    if not os.path.exists(path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path + ".part", "wb") as out:
            subprocess.run(command, stdout=out, check=True)
        os.replace(path + ".part", path)
    return path


def machine():
    model = platform.processor() or "unknown processor"
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{model}, {len(os.sched_getaffinity(0))} cores"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--data", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sample", type=int, default=50000,
                        help="peptides Biopython is timed on (default 50000)")
    args = parser.parse_args()

    package = os.path.join(args.build, "python")
    sys.path.insert(0, package)
    import velmora

    cli = os.path.join(args.build, "programs", "cli", "velmora-cli")
    peptides_path = cached(os.path.join(args.data, "peptides_1m_plain.txt"),
                           [sys.executable, os.path.join(ROOT, "bench", "cli", "make_peptides.py"),
                            "--plain", "1000000"])
    proteome = cached(os.path.join(args.data, "proteome.fasta"),
                      [sys.executable, os.path.join(ROOT, "bench", "cli", "make_proteome.py"),
                       "--output", "/dev/stdout"])
    with open(peptides_path) as f:
        peptides = f.read().split()
    count = len(peptides)
    cores = len(os.sched_getaffinity(0))
    print(f"velmora {velmora.__version__} from {package}; {count:,} peptides; "
          f"{os.path.getsize(proteome) / 1e6:.0f} MB proteome; {machine()}; load "
          f"{os.getloadavg()[0]:.1f}", file=sys.stderr)

    rows = []

    def goal(text, figure, met):
        rows.append((text, figure, "met" if met else "**not met**"))

    one = best(args.runs, lambda: velmora.isoelectric_point(peptides, threads=1))
    rate = count / one
    goal("isoelectric_point, 1 thread: at least 3 M peptides/s", f"{rate / 1e6:.2f} M/s",
         rate >= 3e6)

    try:
        from Bio.SeqUtils.ProtParam import ProteinAnalysis
    except ImportError:
        goal("at least 100 times Biopython's loop", "Biopython not installed "
             "(apt-get install python3-biopython)", False)
    else:
        sample = peptides[:args.sample]
        loop = best(max(1, args.runs // 2),
                    lambda: [ProteinAnalysis(s).isoelectric_point() for s in sample])
        ratio = rate / (len(sample) / loop)
        goal("at least 100 times Biopython's loop", f"{ratio:.0f}x (Biopython "
             f"{len(sample) / loop / 1e3:.0f} k/s on {len(sample):,})", ratio >= 100)

    every = best(args.runs, lambda: velmora.isoelectric_point(peptides, threads=0))
    goal(f"threads=0 ({cores}): at least 5 times one thread",
         f"{one / every:.1f}x ({count / every / 1e6:.1f} M/s)", one / every >= 5)

    for threads in (1, cores):
        with open(os.devnull, "wb") as null:
            program = best(args.runs, lambda: subprocess.run(
                [cli, "-t", str(threads), proteome], stdout=null, check=True))
        frame = best(args.runs, lambda: velmora.table(proteome, threads=threads))
        goal(f"table(), {threads} thread{'s' if threads > 1 else ''}: within 1.3 times "
             "velmora-cli to /dev/null", f"{frame / program:.2f}x ({frame:.3f} s vs "
             f"{program:.3f} s)", frame <= 1.3 * program)

    env = dict(os.environ, PYTHONPATH=package)
    probe = subprocess.run([sys.executable, "-c", MEMORY_PROBE, proteome, "0"], env=env,
                           capture_output=True, text=True, check=True)
    grown, size, records = (int(x) for x in probe.stdout.split())
    goal("table() memory: at most the frame's size plus 32 MiB",
         f"{grown / 2**20:.1f} MiB for a {size / 2**20:.1f} MiB frame of {records:,} rows "
         f"(+{(grown - size) / 2**20:.1f} MiB)", grown <= size + 32 * 2**20)

    print("| goal | figure | |")
    print("|---|---|---|")
    for text, figure, met in rows:
        print(f"| {text} | {figure} | {met} |")
    print(f"\n{machine()}, best of {args.runs}.")


if __name__ == "__main__":
    main()
