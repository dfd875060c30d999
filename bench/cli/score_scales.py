#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Scores every built-in scale on the IPC 2.0 training splits by running velmora-cli as a user
would, and prints Markdown tables: RMSE, MAE and the share within 0.5 pH on peptides and on
proteins, and the proteins' errors by measured pI (basic proteins read too low).

    bench/cli/score_scales.py ../shared/data/IPC2_peptide_75.csv ../shared/data/IPC2_protein_75.csv

The rows used are those velmora-fit uses: a measured pI from 0 to 14 and a sequence of residue
letters only; the others (a sequence with X) are counted and left out. With --exact the pIs are
the true roots, the figures velmora-fit's report of the built-in scales gives on the same file;
without it the ten-step search's, velmora-cli's default. Training figures: nothing is fitted
here, but the Velmora scale was fitted to the peptide rows.
"""

import argparse
import csv
import math
import os
import subprocess
import sys
import tempfile

from wholefile import write_whole

# Sequences longer than the csv module's default field limit are proteins too.
csv.field_size_limit(1 << 30)

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
RESIDUES = set("ACDEFGHIKLMNPQRSTUVWY")
WITHIN = 0.5
# The proteins' bands by measured pI: acidic, middle, basic.
BANDS = ((None, 5.0), (5.0, 8.0), (8.0, None))


def die(message):
    sys.stderr.write("score_scales.py: %s\n" % message)
    sys.exit(2)


def read_rows(path):
    """(measured pIs, sequences, skipped reasons with their counts) of a CSV with exp_pI and
    sequence columns."""
    measured, sequences, skipped = [], [], {}
    try:
        with open(path, newline="", encoding="utf-8-sig") as handle:
            reader = csv.reader(handle)
            header = next(reader, None)
            if header is None:
                die("%s: empty file" % path)
            names = [h.strip().lower() for h in header]
            for column in ("exp_pI", "sequence"):
                if column.lower() not in names:
                    die("%s: no %s column in the header" % (path, column))
            pi_at, sequence_at = names.index("exp_pi"), names.index("sequence")
            for fields in reader:
                if not fields:
                    continue
                why = skip_reason(fields, pi_at, sequence_at)
                if why is not None:
                    skipped[why] = skipped.get(why, 0) + 1
                    continue
                measured.append(float(fields[pi_at]))
                sequences.append(fields[sequence_at].strip())
    except OSError as error:
        die("%s: %s" % (path, error.strerror))
    except (csv.Error, UnicodeDecodeError) as error:
        die("%s: not a CSV file of UTF-8 text (%s)" % (path, error))
    if not sequences:
        die("%s: no usable rows" % path)
    return measured, sequences, skipped


def skip_reason(fields, pi_at, sequence_at):
    """Why velmora-fit would skip the row, or None."""
    try:
        pi = float(fields[pi_at])
    except (IndexError, ValueError):
        return "no measured pI"
    if not 0.0 <= pi <= 14.0:
        return "a measured pI outside 0 to 14"
    sequence = fields[sequence_at].strip() if sequence_at < len(fields) else ""
    if not sequence:
        return "no sequence"
    other = next((c for c in sequence if c not in RESIDUES), None)
    return None if other is None else "a sequence holding %r" % other


def scale_names(cli):
    """The built-in scales in velmora-cli's order, and what each was fitted to where
    --list-sets has a column for it."""
    listing = subprocess.run([cli, "--list-sets"], capture_output=True, text=True)
    if listing.returncode != 0:
        die("%s --list-sets failed: %s" % (cli, listing.stderr.strip()))
    lines = listing.stdout.splitlines()
    header = lines[0].split("\t")
    fitted = next((i for i, h in enumerate(header) if h.startswith("fitted")), None)
    scales = []
    for line in lines[1:]:
        fields = line.split("\t")
        scales.append((fields[0], fields[fitted] if fitted is not None else None))
    return scales


def predict(cli, names, sequences, exact, threads):
    """Each scale's pIs of the sequences, in their order."""
    with tempfile.TemporaryDirectory() as scratch:
        fasta = os.path.join(scratch, "rows.fa")
        with open(fasta, "w") as out:
            for i, sequence in enumerate(sequences):
                out.write(">r%d\n%s\n" % (i, sequence))
        argv = [cli, "-f", "tsv", "-t", str(threads)]
        for name in names:
            argv += ["-s", name]
        if exact:
            # All the root's digits, so that no row's error crosses 0.5 by the rounding.
            argv += ["--exact", "--decimals", "9"]
        # Standard error goes through: velmora-cli's notes are the user's to see.
        run = subprocess.run(argv + [fasta], stdout=subprocess.PIPE, text=True)
    if run.returncode != 0:
        die("%s exited with status %d" % (" ".join(argv), run.returncode))
    lines = run.stdout.splitlines()
    header = lines[0].split("\t")
    columns = [header.index("pI_" + name) for name in names]
    rows = [line.split("\t") for line in lines[1:]]
    if len(rows) != len(sequences):
        die("velmora-cli gave %d rows for %d sequences" % (len(rows), len(sequences)))
    pis = [[] for _ in names]
    for i, fields in enumerate(rows):
        if fields[0] != "r%d" % i or fields[2] != "0":
            die("velmora-cli's row %d is not the sequence written: %s" % (i, fields[:3]))
        for k, at in enumerate(columns):
            if fields[at] == "NA":
                die("no pI under %s for row %d" % (names[k], i))
            pis[k].append(float(fields[at]))
    return pis


def errors(predicted, measured):
    n = len(measured)
    if not n:
        return None
    e = [p - m for p, m in zip(predicted, measured)]
    return {
        "n": n,
        "rmse": math.sqrt(sum(x * x for x in e) / n),
        "mae": sum(abs(x) for x in e) / n,
        "within": sum(abs(x) <= WITHIN for x in e) / n,
        "bias": sum(e) / n,
        "highest": max(predicted),
    }


def in_band(pi, band):
    low, high = band
    return (low is None or pi > low) and (high is None or pi <= high)


def band_name(band):
    low, high = band
    if low is None:
        return "pI <= %g" % high
    if high is None:
        return "pI > %g" % low
    return "%g < pI <= %g" % (low, high)


def skipped_text(skipped):
    total = sum(skipped.values())
    if not total:
        return "no row skipped"
    parts = ", ".join("%d with %s" % (count, why) for why, count in sorted(skipped.items()))
    return "%d row%s skipped (%s)" % (total, "" if total == 1 else "s", parts)


def bold_best(values, text, size=lambda v: v, lowest=True):
    """The texts of values, bold where size(value) is the best as printed (ties all bold)."""
    best = (min if lowest else max)(values, key=size)
    return ["**%s**" % text(v) if text(size(v)) == text(size(best)) else text(v) for v in values]


def report(args, scales, data):
    names = [name for name, _ in scales]
    peptides, proteins = data["peptides"], data["proteins"]
    order = sorted(range(len(names)), key=lambda k: proteins["scores"][k]["rmse"])
    method = "the true root (--exact)" if args.exact else "the ten-step search (the default)"
    out = []
    out.append("Built-in scales of %s, pIs by %s." % (os.path.basename(args.cli), method))
    for label, d in (("Peptides", peptides), ("Proteins", proteins)):
        out.append("%s: %s, %d rows used, %s; longest %d residues, median %d." % (
            label, d["path"], len(d["measured"]), skipped_text(d["skipped"]),
            d["lengths"][-1], d["lengths"][len(d["lengths"]) // 2]))
    out.append("")

    fitted = any(f is not None for _, f in scales)
    bands = proteins["bands"]
    basic_band, basic = bands[-1]
    basic_bias = [errors([p[i] for i in basic], [proteins["measured"][i] for i in basic])
                  for p in proteins["pis"]]
    basic_bias = [e["bias"] if e else math.nan for e in basic_bias]
    out.append("As docs/model.md gives them:")
    out.append("")
    head = ["scale"] + (["fitted to"] if fitted else [])
    head += ["peptides RMSE", "proteins RMSE", "proteins %s (%d): mean error"
             % (band_name(basic_band), len(basic))]
    out.append("| " + " | ".join(head) + " |")
    out.append("|" + "---|" * len(head))
    summary = list(zip(bold_best([x["rmse"] for x in peptides["scores"]], lambda v: "%.3f" % v),
                       bold_best([x["rmse"] for x in proteins["scores"]], lambda v: "%.3f" % v),
                       bold_best(basic_bias, lambda v: "%+.2f" % v, size=abs) if basic
                       else ["-"] * len(names)))
    for k in order:
        row = [names[k]] + ([scales[k][1] or ""] if fitted else []) + list(summary[k])
        out.append("| " + " | ".join(row) + " |")
    out.append("")

    head = ["scale"] + (["fitted to"] if fitted else [])
    cells = {}
    for label, d in (("peptides", peptides), ("proteins", proteins)):
        s = d["scores"]
        cells[label] = list(zip(
            bold_best([x["rmse"] for x in s], lambda v: "%.3f" % v),
            bold_best([x["mae"] for x in s], lambda v: "%.3f" % v),
            bold_best([x["within"] for x in s], lambda v: "%.1f%%" % (100 * v), lowest=False)))
        head += ["%s RMSE" % label, "%s MAE" % label, "%s within %g pH" % (label, WITHIN)]
    out.append("| " + " | ".join(head) + " |")
    out.append("|" + "---|" * len(head))
    for k in order:
        row = [names[k]] + ([scales[k][1] or ""] if fitted else [])
        row += list(cells["peptides"][k]) + list(cells["proteins"][k])
        out.append("| " + " | ".join(row) + " |")
    out.append("")

    out.append("Proteins by measured pI: mean signed error (predicted minus measured) and RMSE "
               "in each band; the largest pI each scale predicts (the largest measured is %.2f)."
               % max(proteins["measured"]))
    out.append("")
    head = ["scale"]
    for band, members in bands:
        head += ["%s (%d): mean error" % (band_name(band), len(members)), "RMSE"]
    head.append("largest prediction")
    out.append("| " + " | ".join(head) + " |")
    out.append("|" + "---|" * len(head))
    for k in order:
        row = [names[k]]
        for _, members in bands:
            e = errors([proteins["pis"][k][i] for i in members],
                       [proteins["measured"][i] for i in members])
            row += ["%+.2f" % e["bias"], "%.2f" % e["rmse"]] if e else ["-", "-"]
        row.append("%.2f" % proteins["scores"][k]["highest"])
        out.append("| " + " | ".join(row) + " |")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(
        description=__doc__.split("\n\n")[0],
        epilog="The data files are not part of the repository: give their paths.")
    parser.add_argument("peptides", help="the path of IPC2_peptide_75.csv")
    parser.add_argument("proteins", help="the path of IPC2_protein_75.csv")
    parser.add_argument("--cli", default=os.path.join(REPO, "build", "release", "programs", "cli",
                                                      "velmora-cli"),
                        help="the velmora-cli to run (default build/release's)")
    parser.add_argument("--exact", action="store_true",
                        help="score the true roots (velmora-fit's figures) instead of the "
                             "ten-step search's")
    parser.add_argument("--threads", type=int, default=0,
                        help="velmora-cli's threads (default: the cores available)")
    parser.add_argument("--markdown", metavar="FILE",
                        help="also write the tables to FILE, replaced only once complete")
    args = parser.parse_args()
    if not os.access(args.cli, os.X_OK):
        die("no velmora-cli at %s (build the release preset or give --cli)" % args.cli)
    if args.threads < 0:
        die("--threads must be 0 or more")
    if args.markdown:
        folder = os.path.dirname(os.path.abspath(args.markdown))
        if not os.path.isdir(folder) or os.path.isdir(args.markdown):
            die("--markdown: %s is no file name in an existing folder" % args.markdown)
    threads = args.threads or os.cpu_count() or 1

    scales = scale_names(args.cli)
    names = [name for name, _ in scales]
    data = {}
    for label, path in (("peptides", args.peptides), ("proteins", args.proteins)):
        measured, sequences, skipped = read_rows(path)
        pis = predict(args.cli, names, sequences, args.exact, threads)
        data[label] = {
            "path": path, "measured": measured, "skipped": skipped, "pis": pis,
            "lengths": sorted(len(s) for s in sequences),
            "scores": [errors(p, measured) for p in pis],
        }
    proteins = data["proteins"]
    proteins["bands"] = [(band, [i for i, pi in enumerate(proteins["measured"])
                                 if in_band(pi, band)]) for band in BANDS]

    page = report(args, scales, data)
    sys.stdout.write(page)
    if args.markdown:
        write_whole(args.markdown, page, ".scores.")


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(130)
