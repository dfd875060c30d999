#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Times velmora-cli against the floor (cat, zcat) and its peers (EMBOSS iep, Biopython) on a
synthetic proteome, and prints seconds, MB/s, records/s, the ratio to velmora-cli and peak
memory. A report, not a test: slow figures are printed, never turned into a failure.

A workload is a function that takes the Bench and calls bench.measure() and bench.goal(); add
one to WORKLOADS (its checks, if any, to CHECKS) and it shows in the table and the goals.
"""

import argparse
import datetime
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import hashlib
import xml.etree.ElementTree as ET

from wholefile import write_whole

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
# Debian's python3 is the one python3-biopython installs into, whatever python3 is on PATH.
DEBIAN_PYTHON = "/usr/bin/python3"
TIME = "/usr/bin/time"

USAGE_TAIL = """\
Needs emboss, python3-biopython, time, gzip and pigz from Debian (the list is tools/setup.sh's
velmora_bench_packages); missing ones are installed with apt-get, through sudo when not root.
"""


def die(message):
    sys.stderr.write("compare.py: %s\n" % message)
    sys.exit(2)


def whole(name):
    def parse(text):
        if not text.isdigit():
            raise argparse.ArgumentTypeError("%s wants a whole number, not '%s'" % (name, text))
        return int(text)
    return parse


def parse_args(argv):
    cores = os.cpu_count() or 1
    parser = argparse.ArgumentParser(
        prog="bench/cli/compare.py",
        description="Time velmora-cli, cat, zcat, EMBOSS iep and Biopython on a synthetic "
                    "proteome.",
        epilog=USAGE_TAIL, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", metavar="PATH",
                        help="velmora-cli to time (default: build/release/programs/cli/velmora-cli)")
    parser.add_argument("--runs", metavar="N", type=whole("--runs"), default=3,
                        help="best of N runs for each command (default 3)")
    parser.add_argument("--sample", metavar="N", type=whole("--sample"), default=0,
                        help="time iep and Biopython on the first N records only and "
                             "extrapolate their seconds to the whole file (the output marks "
                             "those rows)")
    parser.add_argument("--quick", action="store_true",
                        help="a 20,000-record proteome (about 10 MB), for trying the script out")
    parser.add_argument("--records", metavar="N", type=whole("--records"),
                        help="records in the proteome (default 200000, or 20000 with --quick)")
    parser.add_argument("--only", metavar="WORKLOAD", action="append",
                        help="time only this workload (repeatable): "
                             + ", ".join(w.__name__ for w in WORKLOADS))
    parser.add_argument("--peptides", metavar="N", type=whole("--peptides"),
                        help="tryptic peptides in the ProForma list (default 5000000, or 500000 "
                             "with --quick)")
    parser.add_argument("--seed", metavar="N", type=whole("--seed"), default=20240917,
                        help="seed of the generator (default 20240917)")
    parser.add_argument("--data", metavar="DIR", default=os.path.join(REPO, "build", "bench"),
                        help="where the generated proteome is kept and reused "
                             "(default build/bench)")
    parser.add_argument("--threads", metavar="N", type=whole("--threads"), default=cores,
                        help="thread count of the multi-threaded runs (default: nproc)")
    parser.add_argument("--baseline", metavar="PATH",
                        help="another velmora-cli (an older build) to time beside this one on "
                             "the engine's workloads: peptides, the large proteome and gzip")
    parser.add_argument("--markdown", metavar="FILE", nargs="?", const="-",
                        help="also write the goals as a Markdown page that names the machine "
                             "(docs/benchmarks.md), to FILE or after the report")
    args = parser.parse_args(argv)
    if args.runs < 1:
        die("--runs must be at least 1")
    if args.threads < 1:
        die("--threads must be at least 1")
    if args.records is None:
        args.records = 20000 if args.quick else 200000
    names = [w.__name__ for w in WORKLOADS]
    for name in args.only or []:
        if name not in names:
            die("--only: no workload '%s'; there are %s" % (name, ", ".join(names)))
    if args.peptides is None:
        args.peptides = 500000 if args.quick else 5000000
    if args.records < 1:
        die("--records must be at least 1")
    if args.markdown and args.markdown != "-":
        folder = os.path.dirname(os.path.abspath(args.markdown))
        if not os.path.isdir(folder):
            die("--markdown: no folder %s for %s" % (folder, args.markdown))
        if os.path.isdir(args.markdown):
            die("--markdown: %s is a folder; give the page's file name" % args.markdown)
    if args.sample >= args.records:
        args.sample = 0
    return args


def install_peers():
    """Installs the peers through tools/setup.sh, which keeps the one list of them."""
    setup = os.path.join(REPO, "tools", "setup.sh")
    subprocess.run(["bash", "-c", 'source "$1" && velmora_setup_bench', "bash", setup],
                   check=True, stdout=sys.stderr)


def mb(nbytes):
    return nbytes / 1e6


def rate(amount, seconds):
    return "%.1f" % (amount / seconds) if seconds and seconds > 0 else "inf"


def first_records(source, count, target):
    """Writes the first COUNT records of the FASTA file SOURCE to TARGET."""
    seen = 0
    with open(source, "rb") as inp, open(target, "wb") as out:
        for line in inp:
            if line.startswith(b">"):
                seen += 1
                if seen > count:
                    break
            out.write(line)


def count_records(path):
    count = 0
    with open(path, "rb") as handle:
        for line in handle:
            if line.startswith(b">"):
                count += 1
    return count


def replace_atomically(path, produce):
    """Runs PRODUCE(temporary path) and renames the result into place, so an interrupted run
    leaves no partial file to be mistaken for data."""
    part = "%s.part.%d" % (path, os.getpid())
    try:
        produce(part)
        os.replace(part, path)
    finally:
        if os.path.exists(part):
            os.remove(part)


class Input:
    """A file timed as input, and the size its MB/s and records/s are computed from."""

    def __init__(self, path, nbytes, records):
        self.path = path
        self.bytes = nbytes
        self.records = records


class Row:
    def __init__(self, label, argv, basis):
        self.label = label
        self.argv = argv
        self.basis = basis
        self.seconds = None  # None: the command failed
        self.peak_kib = 0
        self.note = ""


class Bench:
    def __init__(self, args, cli, work):
        self.args = args
        self.runs = args.runs
        self.cores = args.threads
        self.cli = cli
        self.work = work
        self.rows = []
        self.goals = []
        self.extra_lines = []  # free-form lines a workload prints after the goals
        self.check_ok = True
        self.reference = None  # the row the 'x velmora' column divides by
        # Set by prepare(): the proteome, its gzip copy and the peers' input.
        self.fasta = self.gzipped = self.peer_input = None
        # Set by prepare(): the proteome four times over, the peptides as FASTA and as a list,
        # and the plain C program that is the peptides' floor (None without a C compiler).
        self.proteome4 = self.peptides_fasta = self.peptides_list = None
        self.floor = None
        self.baseline = os.path.abspath(args.baseline) if args.baseline else None
        # What -s all means: one row of --list-sets per built-in scale.
        listed = subprocess.run([cli, "--list-sets", "--no-header"], stdout=subprocess.PIPE,
                                check=True, text=True).stdout
        self.scales = len(listed.splitlines())

    # --- measurement ------------------------------------------------------------------------
    def measure(self, label, argv, basis=None, keep=True):
        """Best wall time of the runs and the highest peak RSS of them. keep=False times a
        command that is no row of the table (the extrapolation's start-up runs)."""
        row = Row(label, [str(a) for a in argv], basis or self.fasta)
        sys.stderr.write("  %-46s" % label)
        sys.stderr.flush()
        mem = os.path.join(self.work, "mem")
        err = os.path.join(self.work, "err")
        best = None
        for _ in range(self.runs):
            with open(os.devnull, "wb") as null, open(err, "wb") as errf:
                t0 = time.perf_counter()
                rc = subprocess.call([TIME, "-f", "%M", "-o", mem] + row.argv,
                                     stdout=null, stderr=errf)
                t1 = time.perf_counter()
            if rc != 0:
                with open(err, "rb") as errf:
                    message = errf.read(300).decode("utf-8", "replace")
                sys.stderr.write(" failed (exit %d): %s\n" % (rc, message))
                row.seconds = None
                row.note = "failed, exit %d" % rc
                if keep:
                    self.rows.append(row)
                return row
            seconds = t1 - t0
            best = seconds if best is None or seconds < best else best
            with open(mem) as memf:
                kib = int(memf.read().split()[-1])
            row.peak_kib = max(row.peak_kib, kib)
        row.seconds = best
        sys.stderr.write(" %9.3f s\n" % best)
        if keep:
            self.rows.append(row)
        return row

    def velmora(self, label, *options, source=None, basis=None):
        """Times velmora-cli with OPTIONS on SOURCE (default: the plain proteome); its MB/s and
        records/s are of BASIS (default: SOURCE)."""
        source = source or self.fasta
        return self.measure(label, [self.cli] + list(options) + [source.path],
                            basis=basis or source)

    def both(self, label, *options, source=None, basis=None):
        """velmora() and, with --baseline, the same run of the baseline program beside it."""
        row = self.velmora(label, *options, source=source, basis=basis)
        if self.baseline:
            source = source or self.fasta
            self.measure("baseline: " + label[len("velmora-cli"):].lstrip(", "),
                         [self.baseline] + list(options) + [source.path],
                         basis=basis or source)
        return row

    def goal(self, what, figure, met):
        self.goals.append((what, figure, met))

    def fail_check(self, message):
        sys.stderr.write("  %s\n" % message)
        self.check_ok = False

    def cli_output(self, *arguments):
        """velmora-cli's standard output for ARGUMENTS, or None when it failed."""
        result = subprocess.run([self.cli] + [str(a) for a in arguments], stdout=subprocess.PIPE)
        return result.stdout if result.returncode == 0 else None


# --- the proteome -------------------------------------------------------------------------
def prepare(bench):
    args = bench.args
    os.makedirs(args.data, exist_ok=True)
    data = os.path.abspath(args.data)
    generator = os.path.join(HERE, "make_proteome.py")
    # The generator's own hash is part of the name, so a changed generator never reuses old data.
    with open(generator, "rb") as handle:
        generator_id = hashlib.sha1(handle.read()).hexdigest()[:8]
    stem = os.path.join(data, "proteome-%d-seed%d-%s" % (args.records, args.seed, generator_id))
    fasta = stem + ".fa"
    gzipped = fasta + ".gz"

    if not os.path.isfile(fasta) or os.path.getsize(fasta) == 0:
        print("Generating %s ..." % fasta)
        sys.stdout.flush()
        replace_atomically(fasta, lambda part: subprocess.run(
            [DEBIAN_PYTHON, generator, "--records", str(args.records), "--seed", str(args.seed),
             "--output", part], check=True))
    if (not os.path.isfile(gzipped) or os.path.getsize(gzipped) == 0
            or os.path.getmtime(gzipped) < os.path.getmtime(fasta)):
        print("Compressing to %s ..." % gzipped)
        sys.stdout.flush()

        def compress(part):
            # Plain gzip -6: the deflate stream most .fasta.gz files out there carry.
            with open(part, "wb") as out:
                subprocess.run(["gzip", "-6", "-n", "-c", fasta], stdout=out, check=True)
        replace_atomically(gzipped, compress)
    peer_input = fasta
    if args.sample > 0:
        peer_input = "%s.first%d.fa" % (stem, args.sample)
        if (not os.path.isfile(peer_input) or os.path.getsize(peer_input) == 0
                or os.path.getmtime(peer_input) < os.path.getmtime(fasta)):
            replace_atomically(peer_input,
                               lambda part: first_records(fasta, args.sample, part))

    bench.fasta = Input(fasta, os.path.getsize(fasta), count_records(fasta))
    bench.gzipped = Input(gzipped, os.path.getsize(gzipped), bench.fasta.records)
    bench.peer_input = Input(peer_input, os.path.getsize(peer_input), count_records(peer_input))
    prepare_engine_inputs(bench, stem)
    for path in (fasta, gzipped, peer_input):  # into the page cache before any timing
        with open(path, "rb") as handle:
            while handle.read(1 << 20):
                pass


def prepare_engine_inputs(bench, stem):
    """The proteome four times over (the large proteome), 5 million tryptic peptides as FASTA
    and as a list, and the peptides' floor: a plain C program that counts residue letters."""
    args = bench.args
    proteome4 = stem + ".x4.fa"
    if not os.path.isfile(proteome4) or os.path.getmtime(proteome4) < os.path.getmtime(stem + ".fa"):
        print("Writing %s ..." % proteome4)
        sys.stdout.flush()

        def four(part):
            with open(part, "wb") as out:
                for _ in range(4):
                    with open(stem + ".fa", "rb") as inp:
                        shutil.copyfileobj(inp, out, 1 << 20)
        replace_atomically(proteome4, four)
    bench.proteome4 = Input(proteome4, os.path.getsize(proteome4), 4 * bench.fasta.records)

    # The plain list of the ProForma workload, and the same peptides as FASTA.
    listed = peptide_lists(bench)[1].path
    fasta = listed[:-len(".txt")] + ".fa"
    if not os.path.isfile(fasta) or os.path.getmtime(fasta) < os.path.getmtime(listed):
        def to_fasta(part):
            with open(listed, "rb") as inp, open(part, "wb") as out:
                for n, line in enumerate(inp):
                    out.write(b">p%d\n" % n + line)
        replace_atomically(fasta, to_fasta)
    count = 0
    with open(listed, "rb") as handle:
        for count, _ in enumerate(handle, 1):
            pass
    bench.peptides_list = Input(listed, os.path.getsize(listed), count)
    bench.peptides_fasta = Input(fasta, os.path.getsize(fasta), count)

    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler:
        floor = os.path.join(bench.work, "count_residues")
        subprocess.run([compiler, "-O2", "-o", floor, os.path.join(HERE, "count_residues.c")],
                       check=True)
        bench.floor = floor
    for path in (proteome4, listed, fasta):
        with open(path, "rb") as handle:
            while handle.read(1 << 20):
                pass


# --- checks: velmora-cli's output is right before it is timed -----------------------------
def check_rows(bench):
    cores = bench.cores
    one = bench.cli_output("--set", "EMBOSS", "--threads", 1, bench.fasta.path)
    if one is None:
        bench.fail_check("velmora-cli failed on %s" % bench.fasta.path)
        one = b""
    rows = one.count(b"\n") - 1
    if rows != bench.fasta.records:
        bench.fail_check("%d rows for %d records" % (rows, bench.fasta.records))
    many = bench.cli_output("--set", "EMBOSS", "--threads", cores, bench.fasta.path)
    if many != one:
        bench.fail_check("--threads %d output differs from --threads 1" % cores)
    gz = bench.cli_output("--set", "EMBOSS", "--threads", cores, bench.gzipped.path)
    if gz != one:
        bench.fail_check("gzip input gives other rows than the plain file")


def check_gel(bench):
    picture = os.path.join(bench.work, "check-gel.svg")
    plain_rows = bench.cli_output("--set", "EMBOSS", "--threads", bench.cores, bench.fasta.path)
    with_gel = bench.cli_output("--set", "EMBOSS", "--threads", bench.cores, "--gel", picture,
                                bench.fasta.path)
    if with_gel != plain_rows:
        bench.fail_check("--gel changes the rows")
    try:
        drawn = int(ET.parse(picture).getroot().get("data-drawn"))
    except (OSError, ET.ParseError, TypeError, ValueError) as error:
        bench.fail_check("--gel wrote no readable SVG: %s" % error)
        return
    if drawn != bench.fasta.records:
        bench.fail_check("--gel drew %d of %d records" % (drawn, bench.fasta.records))


def check_peptides(bench):
    one = bench.cli_output("--set", "EMBOSS", "--threads", 1, bench.peptides_fasta.path)
    if one is None or one.count(b"\n") - 1 != bench.peptides_fasta.records:
        bench.fail_check("velmora-cli gave no row per peptide")
    many = bench.cli_output("--set", "EMBOSS", "--threads", bench.cores,
                            bench.peptides_fasta.path)
    if many != one:
        bench.fail_check("peptides: --threads %d output differs from --threads 1" % bench.cores)
    listed = bench.cli_output("--input", "lines", "--set", "EMBOSS", "--threads", bench.cores,
                              bench.peptides_list.path)
    # The list's ids are the peptides themselves, the FASTA's p0, p1, ...: compare the rest.
    if listed is None or [r.split(b"\t", 1)[1:] for r in listed.splitlines()[1:]] != \
            [r.split(b"\t", 1)[1:] for r in (one or b"").splitlines()[1:]]:
        bench.fail_check("peptides: --input lines gives other figures than the same FASTA")


CHECKS = [check_rows, check_gel, check_peptides]
CHECK_SUMMARY = ("one row per record; same rows with 1 and {cores} threads, and from the .gz; "
                 "--gel keeps the rows and draws every record; peptides: same rows with 1 and "
                 "{cores} threads, and as a list")

# The window's chooser, the first rows of the table of scales.
WINDOW_SETS = ["EMBOSS", "DTASelect", "Solomon", "Sillero", "Rodwell", "Patrickios", "Wikipedia"]


# --- workloads ----------------------------------------------------------------------------
def scaling_counts(cores):
    """Powers of two below the core count, and the core count itself."""
    counts = []
    n = 1
    while n < cores:
        counts.append(n)
        n *= 2
    counts.append(cores)
    return counts


def plain(bench):
    cores = bench.cores
    bench.measure("cat (the floor)", ["cat", bench.fasta.path])
    one = bench.velmora("velmora-cli, 1 set, 1 thread", "--set", "EMBOSS", "--threads", 1)
    bench.reference = one
    window = [a for name in WINDOW_SETS for a in ("--set", name)]
    seven_one = bench.velmora("velmora-cli, the window's 7 sets, 1 thread", *window,
                              "--threads", 1)
    all_one = bench.velmora("velmora-cli, all %d scales, 1 thread" % bench.scales,
                            "--set", "all", "--threads", 1)
    one_many = bench.velmora("velmora-cli, 1 set, %d threads" % cores,
                             "--set", "EMBOSS", "--threads", cores)
    all_many = bench.velmora("velmora-cli, all %d scales, %d threads" % (bench.scales, cores),
                             "--set", "all", "--threads", cores)
    # Thread scaling: the runs above give 1 and the core count; the counts between are timed here.
    by_count = {1: (one, all_one), cores: (one_many, all_many)}
    counts = scaling_counts(cores)
    for n in counts:
        if n not in by_count:
            by_count[n] = (
                bench.velmora("velmora-cli, 1 set, %d threads" % n,
                              "--set", "EMBOSS", "--threads", n),
                bench.velmora("velmora-cli, all %d scales, %d threads" % (bench.scales, n),
                              "--set", "all", "--threads", n))

    one_rate = rate(mb(bench.fasta.bytes), one.seconds)
    seven_rate = rate(mb(bench.fasta.bytes), seven_one.seconds)
    bench.goal("1 set, 1 thread: at least 1000 MB/s", "%s MB/s" % one_rate,
               at_least(one_rate, 1000))
    bench.goal("the window's 7 sets, 1 thread: at least 400 MB/s", "%s MB/s" % seven_rate,
               at_least(seven_rate, 400))
    times = all_one.seconds / one.seconds if one.seconds else None
    bench.goal("all %d scales, 1 thread: within 2.5x the time of 1 set" % bench.scales,
               "%.2fx" % times if times is not None else "n/a",
               times is not None and times <= 2.5)

    def line(title, which):
        text = title + "".join("%5s: %-8s" % (n, rate(mb(bench.fasta.bytes),
                                                      by_count[n][which].seconds))
                               for n in counts)
        return text.rstrip()
    bench.extra_lines += ["  throughput by thread count (MB/s):",
                          line("    1 set:    ", 0), line("    all sets: ", 1)]


def gzip_input(bench):
    cores = bench.cores
    # MB/s of the .gz rows are of the uncompressed FASTA (the default basis), as for every row.
    zcat = bench.measure("zcat .gz (the gzip floor)", ["zcat", bench.gzipped.path])
    if shutil.which("pigz"):
        bench.measure("pigz -dc .gz", ["pigz", "-dc", bench.gzipped.path])
    igzip = None
    if shutil.which("igzip"):
        igzip = bench.measure("igzip -dc .gz (ISA-L's own floor)", ["igzip", "-dc",
                                                                     bench.gzipped.path])
    gz = dict(source=bench.gzipped, basis=bench.fasta)
    gz_one = bench.both("velmora-cli .gz, 1 set, 1 thread", "--set", "EMBOSS", "--threads", 1,
                        **gz)
    gz_many = bench.both("velmora-cli .gz, 1 set, %d threads" % cores,
                         "--set", "EMBOSS", "--threads", cores, **gz)
    if igzip:
        times = gz_one.seconds / igzip.seconds if gz_one.seconds and igzip.seconds else None
        bench.goal(".gz, 1 thread: within 1.3x the time of igzip -dc",
                   "%.2fx" % times if times is not None else "n/a",
                   times is not None and times <= 1.3)
    for label, row in (("1 thread", gz_one), ("%d threads" % cores, gz_many)):
        bench.goal(".gz, %s: faster than zcat alone" % label,
                   "%.3f s vs %.3f s" % (row.seconds or 0, zcat.seconds or 0),
                   less(row.seconds, zcat.seconds))


def peers(bench):
    peer_input = bench.peer_input.path

    def iep(path):
        return ["iep", "-sequence", "fasta::" + path, "-outfile", "/dev/null", "-auto"]

    def biopython(path):
        return [DEBIAN_PYTHON, os.path.join(HERE, "biopython_pi.py"), path]

    iep_row = bench.measure("EMBOSS iep", iep(peer_input))
    bio_row = bench.measure("Biopython ProteinAnalysis", biopython(peer_input))
    if bench.args.sample > 0:
        # Extrapolate the per-byte cost only: the start-up (Python's imports above all) is paid
        # once, so it is timed on a one-record file and kept out of the scaling.
        sys.stderr.write("  start-up of the peers, on one record:\n")
        tiny = os.path.join(bench.work, "one-record.fa")
        first_records(bench.fasta.path, 1, tiny)
        scale = bench.fasta.bytes / bench.peer_input.bytes
        for row, command in ((iep_row, iep), (bio_row, biopython)):
            label = "EMBOSS iep, one record" if row is iep_row else "Biopython, one record"
            startup = bench.measure(label, command(tiny), keep=False).seconds
            if row.seconds is not None and startup is not None:
                row.seconds = startup + max(row.seconds - startup, 0) * scale
                row.note = "*"
    reference = bench.reference.seconds if bench.reference else None
    for what, row, factor in (("over 70 times EMBOSS iep", iep_row, 70),
                              ("over 130 times Biopython", bio_row, 130)):
        ratio = rate(row.seconds or 0, reference)
        bench.goal(what, ratio + "x", more(ratio, factor))


def gel(bench):
    """--gel beside the very same run without it, timed one after the other."""
    cores = bench.cores
    picture = os.path.join(bench.work, "gel.svg")
    for sets, threads in (("EMBOSS", 1), ("all", 1), ("EMBOSS", cores), ("all", cores)):
        which = "all %d scales" % bench.scales if sets == "all" else "1 set"
        what = "%s, %d thread%s" % (which, threads, "" if threads == 1 else "s")
        base = bench.velmora("velmora-cli, %s (beside --gel)" % what,
                             "--set", sets, "--threads", threads)
        drawn = bench.velmora("velmora-cli --gel, %s" % what,
                              "--set", sets, "--threads", threads, "--gel", picture)
        if base.seconds and drawn.seconds:
            extra = drawn.seconds / base.seconds - 1
            bench.goal("--gel, %s: adds at most 10%%" % what,
                       "%+.1f%% (%.3f s vs %.3f s)" % (100 * extra, drawn.seconds, base.seconds),
                       extra <= 0.10)
    if os.path.isfile(picture):
        size = os.path.getsize(picture)
        bench.goal("--gel of the proteome: at most 2 MB", "%.0f kB" % (size / 1000),
                   size <= 2 * 1000 * 1000)


def peptide_lists(bench):
    """The ProForma peptide list (about one in ten modified) and the same peptides plain, made by
    make_peptides.py once per count, seed and generator."""
    if getattr(bench, "peptide_inputs", None):
        return bench.peptide_inputs
    args = bench.args
    generator = os.path.join(HERE, "make_peptides.py")
    with open(generator, "rb") as handle:
        generator_id = hashlib.sha1(handle.read()).hexdigest()[:8]
    stem = os.path.join(os.path.abspath(args.data),
                        "peptides-%d-seed%d-%s" % (args.peptides, args.seed, generator_id))
    lists = []
    for suffix, extra in ((".proforma.txt", []), (".plain.txt", ["--plain"])):
        path = stem + suffix
        if not os.path.isfile(path) or os.path.getsize(path) == 0:
            print("Generating %s ..." % path)
            sys.stdout.flush()

            def produce(part, extra=extra):
                with open(part, "wb") as out:
                    subprocess.run([sys.executable, generator, str(args.peptides), "--seed",
                                    str(args.seed)] + extra, stdout=out, check=True)
            replace_atomically(path, produce)
        with open(path, "rb") as handle:
            while handle.read(1 << 20):
                pass
        lists.append(Input(path, os.path.getsize(path), args.peptides))
    bench.peptide_inputs = lists
    return lists


def peptides(bench):
    """--input lines --proforma on tryptic peptides beside the runs without modifications."""
    modified, plain_list = peptide_lists(bench)
    cores = bench.cores
    lines = ("--input", "lines", "--set", "EMBOSS")
    base = bench.velmora("peptides plain, --input lines, 1 thread", *lines, "--threads", 1,
                         source=plain_list)
    same = bench.velmora("peptides ProForma text, no --proforma, 1 thread", *lines,
                         "--threads", 1, source=modified)
    one = bench.velmora("peptides --proforma, 1 thread", *lines, "--proforma", "--threads", 1,
                        source=modified)
    bench.velmora("peptides --proforma --mono, 1 thread", *lines, "--proforma", "--mono",
                  "--threads", 1, source=modified)
    by_count = {1: one}
    for n in scaling_counts(cores):
        if n not in by_count:
            by_count[n] = bench.velmora("peptides --proforma, %d threads" % n, *lines,
                                        "--proforma", "--threads", n, source=modified)
    per_second = lambda row: modified.records / row.seconds / 1e6 if row.seconds else None
    one_rate = per_second(one)
    bench.goal("--input lines --proforma, 1 thread: 5 M peptides/s",
               "%.2f M/s (plain list %.2f M/s)" % (one_rate or 0, per_second(base) or 0),
               one_rate is not None and one_rate >= 5.0)
    if same.seconds and one.seconds:
        bench.extra_lines.append("  --proforma beside the same text without it: %+.0f%% time"
                                 % (100 * (one.seconds / same.seconds - 1)))
    many = by_count[cores]
    if many.seconds and one.seconds:
        speedup = one.seconds / many.seconds
        bench.goal("--proforma, %d threads: at least %dx 1 thread" % (cores, max(1, cores // 3)),
                   "%.1fx" % speedup, speedup >= max(1, cores // 3))
    bench.extra_lines.append("  peptides --proforma by thread count (M peptides/s):" + "".join(
        "%5s: %-6.2f" % (n, per_second(by_count[n]) or 0) for n in sorted(by_count)))


def electrostatic(bench):
    """The built-in Velmora scale (the self-consistent charge of the electrostatic model) on the
    plain list of tryptic peptides, one thread, ten-step and --exact."""
    _, plain_list = peptide_lists(bench)
    lines = ("--input", "lines", "--set", "Velmora", "--threads", 1)
    seconds = {}
    for label, extra in (("ten-step", ()), ("--exact", ("--exact",))):
        row = bench.velmora("peptides -s Velmora %s, 1 thread" % label, *lines, *extra,
                            source=plain_list)
        seconds[label] = row.seconds
        rate = plain_list.records / row.seconds / 1e6 if row.seconds else None
        bench.goal("-s Velmora %s, 1 thread: 1 M peptides/s" % label, "%.2f M/s" % (rate or 0),
                   rate is not None and rate >= 1.0)
    if seconds["ten-step"] and seconds["--exact"]:
        ratio = seconds["ten-step"] / seconds["--exact"]
        bench.goal("-s Velmora ten-step within 2x the time of --exact", "%.2fx" % ratio,
                   ratio <= 2.0)


def long_record(bench):
    """One record of 30 million random residues (3 million with --quick) under Velmora: what the
    site model holds per residue of the longest record, ten-step and --exact, one thread."""
    import random
    residues = 3000000 if bench.args.quick else 30000000
    path = os.path.join(os.path.abspath(bench.args.data),
                        "long-record-%d-seed%d.fa" % (residues, bench.args.seed))
    if not os.path.isfile(path) or os.path.getsize(path) == 0:
        print("Generating %s ..." % path)
        sys.stdout.flush()

        def produce(part):
            rng = random.Random(bench.args.seed)
            with open(part, "w") as out:
                out.write(">long\n")
                for at in range(0, residues, 60):
                    out.write("".join(rng.choices("ACDEFGHIKLMNPQRSTVWY",
                                                  k=min(60, residues - at))) + "\n")
        replace_atomically(path, produce)
    source = Input(path, os.path.getsize(path), 1)
    tiny = os.path.join(bench.work, "one-peptide.fa")
    with open(tiny, "w") as out:
        out.write(">p\nPEPTIDEK\n")
    start = bench.measure("start-up", [bench.cli, "--set", "Velmora", "--threads", 1, tiny],
                          keep=False)
    # The goal is 500 MB for 30 M residues; a --quick run holds a tenth of it.
    bound = residues * 500 // 30000000
    for label, extra in (("ten-step", ()), ("--exact", ("--exact",))):
        row = bench.velmora("one %d M-residue record -s Velmora %s" % (residues // 1000000, label),
                            "--set", "Velmora", "--threads", 1, *extra, source=source)
        if row.seconds is not None:
            per = (row.peak_kib - (start.peak_kib or 0)) * 1024 / residues
            bench.goal("one %d M-residue record -s Velmora %s: under %d MB"
                       % (residues // 1000000, label, bound),
                       "%.0f MB, %.1f bytes a residue past start-up"
                       % (row.peak_kib * 1024 / 1e6, per), row.peak_kib * 1024 < bound * 1e6)


def peptide_rows(bench):
    """Millions of tryptic peptides: a row per twenty-odd bytes, so rows and their hand-over
    between threads are what is timed here."""
    cores = bench.cores
    source = dict(source=bench.peptides_fasta)
    floor = None
    if bench.floor:
        floor = bench.measure("C residue count per record (peptide floor)",
                              [bench.floor, bench.peptides_fasta.path],
                              basis=bench.peptides_fasta)
    one = bench.both("velmora-cli peptides, 1 set, 1 thread", "--set", "EMBOSS", "--threads", 1,
                     **source)
    by_count = {1: one}
    for n in scaling_counts(cores)[1:]:
        by_count[n] = bench.both("velmora-cli peptides, 1 set, %d threads" % n,
                                 "--set", "EMBOSS", "--threads", n, **source)
    window = [a for name in WINDOW_SETS for a in ("--set", name)]
    bench.velmora("velmora-cli peptides, the window's 7 sets, 1 thread", *window,
                  "--threads", 1, **source)
    bench.velmora("velmora-cli peptides, the window's 7 sets, %d threads" % cores, *window,
                  "--threads", cores, **source)
    listed = dict(source=bench.peptides_list)
    bench.velmora("velmora-cli --input lines, 1 set, 1 thread", "--input", "lines",
                  "--set", "EMBOSS", "--threads", 1, **listed)
    bench.velmora("velmora-cli --input lines, 1 set, %d threads" % cores, "--input", "lines",
                  "--set", "EMBOSS", "--threads", cores, **listed)
    if floor and floor.seconds and one.seconds:
        times = one.seconds / floor.seconds
        bench.goal("peptides, 1 thread: within 1.5x the C residue count", "%.2fx" % times,
                   times <= 1.5)
    many = by_count[cores]
    if one.seconds and many.seconds:
        speedup = one.seconds / many.seconds
        bench.goal("peptides, %d threads: at least 5x faster than 1" % cores,
                   "%.2fx" % speedup, speedup >= 5)
    bench.extra_lines += ["  peptides by thread count (records/s):",
                          ("    1 set:    " + "".join(
                              "%5s: %-10s" % (n, rate(bench.peptides_fasta.records,
                                                      by_count[n].seconds))
                              for n in sorted(by_count))).rstrip()]


def large_proteome(bench):
    """The proteome four times over, on every core, beside wc -l, which touches every byte
    once (cat does not: it hands pages over without reading them)."""
    cores = bench.cores
    big = dict(source=bench.proteome4)
    wc = bench.measure("wc -l of the proteome x4 (the floor)", ["wc", "-l", bench.proteome4.path],
                       basis=bench.proteome4)
    bench.both("velmora-cli proteome x4, 1 set, 1 thread", "--set", "EMBOSS", "--threads", 1,
               **big)
    many = bench.both("velmora-cli proteome x4, 1 set, %d threads" % cores, "--set", "EMBOSS",
                      "--threads", cores, **big)
    if wc.seconds and many.seconds:
        times = many.seconds / wc.seconds
        bench.goal("proteome x4, %d threads: within 1.2x the time of wc -l" % cores,
                   "%.2fx" % times, times <= 1.2)


def memory(bench):
    def peak(rows):
        return max((r.peak_kib for r in rows if r.seconds is not None), default=0)
    ours = [r for r in bench.rows if r.label.startswith("velmora-cli")]
    pep = [r for r in ours if os.path.basename(r.basis.path).startswith("peptides-")]
    proteome = [r for r in ours if r not in pep]
    bench.goal("peak memory under 16 MiB (every velmora-cli run on proteomes)",
               "%.1f MiB" % (peak(proteome) / 1024), peak(proteome) < 16384)
    bench.goal("peak memory under 32 MiB (every velmora-cli run on peptides)",
               "%.1f MiB" % (peak(pep) / 1024), peak(pep) < 32768)


# Runs in this order; memory() last, since it looks at every velmora-cli row before it.
WORKLOADS = [plain, gzip_input, peptide_rows, large_proteome, peers, gel, peptides,
             electrostatic, long_record, memory]


def number(value):
    try:
        return float(value)
    except (TypeError, ValueError):
        return None


def at_least(value, bound):
    value = number(value)
    return value is not None and value >= bound


def more(value, bound):
    value = number(value)
    return value is not None and value > bound


def less(value, bound):
    value, bound = number(value), number(bound)
    return value is not None and bound is not None and value < bound


# --- report -------------------------------------------------------------------------------
def report(bench):
    args = bench.args
    fasta = bench.fasta
    now = datetime.datetime.now(datetime.timezone.utc)
    runs = bench.runs
    print()
    print("velmora-cli benchmark, %s, %d cores available, best of %d run%s"
          % (now.strftime("%Y-%m-%d %H:%M UTC"), os.cpu_count() or 1, runs,
             "" if runs == 1 else "s"))
    # Other work on the machine shows in the figures; the load says how much there was.
    try:
        with open("/proc/loadavg") as handle:
            load = " ".join(handle.read().split()[:3])
    except OSError:
        load = "unknown"
    print("load:        %s (1, 5, 15 min) at the end of the timing" % load)
    print("velmora-cli: %s" % bench.cli)
    version = subprocess.run([bench.cli, "--version"], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL).stdout.decode("utf-8", "replace")
    built = datetime.datetime.fromtimestamp(os.path.getmtime(bench.cli), datetime.timezone.utc)
    print("             %s, built %s" % (version.splitlines()[0] if version else "",
                                         built.strftime("%Y-%m-%d %H:%M:%S UTC")))
    print("proteome:    %s" % fasta.path)
    print("             %d records, %.1f MB; gzip -6: %.1f MB"
          % (fasta.records, mb(fasta.bytes), mb(bench.gzipped.bytes)))
    print("peptides:    %s" % bench.peptides_fasta.path)
    print("             %d tryptic peptides, %.1f MB as FASTA, %.1f MB as a list; proteome x4: "
          "%.1f MB" % (bench.peptides_fasta.records, mb(bench.peptides_fasta.bytes),
                       mb(bench.peptides_list.bytes), mb(bench.proteome4.bytes)))
    if bench.baseline:
        print("baseline:    %s (rows marked baseline)" % bench.baseline)
    if args.sample > 0:
        print("sample:      iep and Biopython ran on the first %d records (%.1f MB);"
              % (bench.peer_input.records, mb(bench.peer_input.bytes)))
        print("             rows marked * give their seconds extrapolated to the whole file (start-up")
        print("             timed on one record, plus the sample's cost per byte times the file's size)")
        print("             and the peak memory of the sample run")
    if bench.check_ok:
        print("check:       " + CHECK_SUMMARY.format(cores=bench.cores))
    else:
        print("check:       FAILED (see above); the figures below are of a program that is wrong")
    print("MB/s and records/s are of the uncompressed FASTA, for the .gz rows too (1 MB = 10^6 bytes);")
    print("'x velmora' is the row's seconds over those of velmora-cli with 1 set and 1 thread.")
    print()
    print("%-44s %9s %9s %11s %10s %9s"
          % ("command", "seconds", "MB/s", "records/s", "x velmora", "peak MiB"))
    reference = bench.reference.seconds if bench.reference else None
    for row in bench.rows:
        if row.seconds is None:
            print("%-44s %9s" % (row.label, row.note))
            continue
        label = row.label + (" " + row.note if row.note else "")
        seconds = row.seconds
        ratio = "%.2f" % (seconds / reference) if reference else "-"
        print("%-44s %9.3f %9.1f %11.0f %10s %9.1f"
              % (label, seconds, mb(row.basis.bytes) / seconds, row.basis.records / seconds,
                 ratio, row.peak_kib / 1024))
    print()
    met_count = sum(1 for goal in bench.goals if goal[2])
    print("goals (%d of %d met)" % (met_count, len(bench.goals)))
    what_width = max([52] + [len(goal[0]) for goal in bench.goals])
    figure_width = max([26] + [len(goal[1]) for goal in bench.goals])
    for what, figure, met in bench.goals:
        print("  %-*s %-*s %s" % (what_width, what, figure_width, figure,
                                  "met" if met else "NOT met"))
    for line in bench.extra_lines:
        print(line)
    print()
    print("command lines (each with stdout to /dev/null, under /usr/bin/time -f %M)")
    for row in bench.rows:
        print("  " + shlex.join(row.argv))
    if args.markdown:
        page = markdown(bench, now, load, version.splitlines()[0] if version else "velmora-cli")
        if args.markdown == "-":
            print()
            sys.stdout.write(page)
        else:
            write_whole(args.markdown, page, ".benchmarks.")


def first_line(path, prefix):
    """The rest of the first line of path that starts with prefix, or None."""
    try:
        with open(path) as handle:
            for line in handle:
                if line.startswith(prefix):
                    return line[len(prefix):]
    except OSError:
        pass
    return None


def machine():
    """The processor, its cores, the memory and the system, as a reader needs to weigh figures."""
    cpu = first_line("/proc/cpuinfo", "model name")
    cpu = " ".join(cpu.split(":", 1)[1].split()) if cpu else "unknown processor"
    memory = first_line("/proc/meminfo", "MemTotal:")
    memory = ", %.0f GiB of memory" % (int(memory.split()[0]) / 1024 / 1024) if memory else ""
    system = first_line("/etc/os-release", "PRETTY_NAME=")
    system = ", " + system.strip().strip('"') if system else ""
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    return "%s, %d cores%s%s" % (cpu, cores or 1, memory, system)


def markdown(bench, now, load, version):
    command = "bench/cli/compare.py " + shlex.join(bench.argv)
    met_count = sum(1 for goal in bench.goals if goal[2])
    runs = "best of %d run%s" % (bench.runs, "" if bench.runs == 1 else "s")
    inputs = "a {:,}-record proteome of {:.1f} MB and {:,} peptides".format(
        bench.fasta.records, mb(bench.fasta.bytes), bench.peptides_fasta.records)
    lines = [
        "# Benchmarks",
        "",
        "<!-- Written by %s; run it again rather than edit. -->" % command,
        "",
        "Machine: %s. %s, %s, %d threads for the multi-threaded rows; %s; %s, load %s. "
        "%d of %d goals met. How the figures were reached: [bench/README.md](../bench/README.md)."
        % (machine(), version, runs, bench.cores, inputs, now.strftime("%Y-%m-%d %H:%M UTC"),
           load, met_count, len(bench.goals)),
        "",
        "| goal | figure | |",
        "|---|---|---|",
    ]
    for what, figure, met in bench.goals:
        lines.append("| %s | %s | %s |" % (what.replace("|", "\\|"), figure.replace("|", "\\|"),
                                          "met" if met else "**not met**"))
    return "\n".join(lines) + "\n"


def main(argv):
    os.environ["LC_ALL"] = "C"
    args = parse_args(argv)
    install_peers()
    cli = args.cli or os.path.join(REPO, "build", "release", "programs", "cli", "velmora-cli")
    if not (os.path.isfile(cli) and os.access(cli, os.X_OK)):
        die("no velmora-cli at %s: build it (tools/run, or cmake --preset release && cmake "
            "--build build/release --target velmora-cli) or pass --cli PATH" % cli)
    cli = os.path.abspath(cli)
    with tempfile.TemporaryDirectory(prefix="velmora-bench.") as work:
        bench = Bench(args, cli, work)
        bench.argv = argv
        prepare(bench)
        sys.stderr.write("Checking velmora-cli's output before timing it ...\n")
        for check in CHECKS:
            check(bench)
        sys.stderr.write("Timing (best of %d) ...\n" % args.runs)
        for workload in WORKLOADS:
            if not args.only or workload.__name__ in args.only:
                workload(bench)
        report(bench)
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except KeyboardInterrupt:
        sys.exit(130)
    except subprocess.CalledProcessError as error:
        die("%s failed with exit status %d" % (shlex.join(error.cmd), error.returncode))
