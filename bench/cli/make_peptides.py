#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Write a synthetic list of tryptic peptides, one a line: the same bytes for the same seed and
count. Proteins of UniProt-like composition are cut after K or R (not before P), peptides of 6 to
30 residues kept; about one in ten carries modifications in ProForma notation (phosphorylation,
oxidation, carbamidomethylation, an acetylated N-terminus, deamidation, a bare mass shift).
With --plain the same peptides are written without their modifications.
"""

import argparse
import random
import sys

RESIDUES = (
    ("A", 8.25), ("R", 5.53), ("N", 4.06), ("D", 5.45), ("C", 1.37),
    ("Q", 3.93), ("E", 6.75), ("G", 7.07), ("H", 2.27), ("I", 5.96),
    ("L", 9.66), ("K", 5.84), ("M", 2.42), ("F", 3.86), ("P", 4.70),
    ("S", 6.56), ("T", 5.34), ("W", 1.08), ("Y", 2.92), ("V", 6.87),
)

# Residue -> modifications it may carry here, with their relative weights.
SITES = {
    "S": (("[Phospho]", 3),), "T": (("[Phospho]", 2),), "Y": (("[Phospho]", 1),),
    "M": (("[Oxidation]", 4),), "C": (("[Carbamidomethyl]", 4),),
    "N": (("[Deamidated]", 2),), "Q": (("[Deamidated]", 1),),
    "K": (("[+14.01565]", 1), ("[Acetyl]", 1)),
}


def peptides(rng, letters, weights):
    while True:
        protein = rng.choices(letters, weights, k=rng.randint(200, 800))
        piece = []
        for i, residue in enumerate(protein):
            piece.append(residue)
            following = protein[i + 1] if i + 1 < len(protein) else ""
            if residue in "KR" and following != "P":
                if 6 <= len(piece) <= 30:
                    yield piece
                piece = []


def modified(rng, piece):
    out = []
    if rng.random() < 0.2:
        out.append("[Acetyl]-")
    chosen = False
    for residue in piece:
        out.append(residue)
        options = SITES.get(residue)
        if options and rng.random() < 0.35:
            names, weights = zip(*options)
            out.append(rng.choices(names, weights)[0])
            chosen = True
    if not chosen and len(out) == len(piece):
        # Nothing fitted: a modification of the N-terminus makes it a modified peptide all the same.
        out.insert(0, "[Acetyl]-")
    return "".join(out)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("count", type=int, help="number of peptides")
    parser.add_argument("--seed", type=int, default=20240917)
    parser.add_argument("--modified", type=float, default=0.10,
                        help="share of modified peptides (default 0.10)")
    parser.add_argument("--plain", action="store_true",
                        help="the same peptides without their modifications")
    args = parser.parse_args(argv)
    rng = random.Random(args.seed)
    letters, weights = zip(*RESIDUES)
    out = sys.stdout
    lines = []
    for n, piece in enumerate(peptides(rng, letters, weights)):
        if n == args.count:
            break
        if rng.random() < args.modified:
            text = modified(rng, piece)
        else:
            text = "".join(piece)
        lines.append("".join(piece) if args.plain else text)
        if len(lines) == 65536:
            out.write("\n".join(lines) + "\n")
            lines = []
    if lines:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1:])
