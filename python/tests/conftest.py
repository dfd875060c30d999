# SPDX-License-Identifier: Apache-2.0
"""What the package's tests share: the programs to compare with, and generated records."""

import csv
import io
import os
import random
import subprocess

import pytest

RESIDUES = "ACDEFGHIKLMNPQRSTVWY"
# Modifications the ProForma reader knows, on the residues they belong to.
MODIFIED = {"S": "[Phospho]", "T": "[Phospho]", "Y": "[Phospho]", "M": "[Oxidation]",
            "C": "[Carbamidomethyl]", "N": "[Deamidated]", "K": "[Acetyl]"}


def program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.skip(f"{variable} is not set (the tests run through CTest)")
    return path


def run_cli(args, stdin=None, check=True):
    """velmora-cli's TSV as a header and a list of rows (lists of str)."""
    done = subprocess.run([program("VELMORA_CLI"), *args], input=stdin, capture_output=True,
                          check=False)
    if check and done.returncode not in (0, 1):
        raise AssertionError(f"velmora-cli {args} exited {done.returncode}: {done.stderr!r}")
    rows = list(csv.reader(io.StringIO(done.stdout.decode()), delimiter="\t",
                           quoting=csv.QUOTE_NONE))
    return rows[0], rows[1:], done


def plain_sequence(rng, low, high):
    return "".join(rng.choice(RESIDUES) for _ in range(rng.randint(low, high)))


def generated_sequences(seed, count=400):
    """Peptides and proteins as a FASTA file has them: mostly residue letters, some with
    letters the table lacks, lower case, blanks, or nothing at all."""
    rng = random.Random(seed)
    out = []
    for i in range(count):
        kind = i % 10
        if kind < 6:
            text = plain_sequence(rng, 6, 30)
        elif kind < 8:
            text = plain_sequence(rng, 200, 1500)
        elif kind == 8:
            text = plain_sequence(rng, 1, 12) + rng.choice("XBZUOJ*-") + plain_sequence(rng, 0, 9)
        else:
            text = rng.choice(["", "K", "D", "xyz", plain_sequence(rng, 3, 8).lower(), "C" * 40])
        out.append(text)
    return out


def modified_sequences(seed, count=300):
    """ProForma peptides: modifications on their residues, an acetylated N-terminus, mass
    shifts."""
    rng = random.Random(seed)
    out = []
    for i in range(count):
        tokens = [c + MODIFIED[c] if c in MODIFIED and rng.random() < 0.3 else c
                  for c in plain_sequence(rng, 5, 25)]
        if i % 11 == 0:
            tokens[2] += "[+15.9949]"
        text = "".join(tokens)
        if i % 7 == 0:
            text = "[Acetyl]-" + text
        out.append(text)
    return out


def write_fasta(path, sequences, wrap=None):
    with open(path, "w", encoding="utf-8") as f:
        for i, text in enumerate(sequences):
            f.write(f">r{i}\n")
            if wrap and text:
                for start in range(0, len(text), wrap):
                    f.write(text[start:start + wrap] + "\n")
            else:
                f.write(text + "\n")
