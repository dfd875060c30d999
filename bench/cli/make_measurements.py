#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Writes a table of peptides with 'measured' pIs drawn from a known pK model plus noise and a
few outliers, for velmora-fit's benchmark and for trying it out. Nothing here is measured data:
the true model is a made-up scale with per-residue terminal pKs, printed to standard error."""

import argparse
import math
import random
import sys

GROUPS = ["c_term", "asp", "glu", "cys", "tyr", "his", "n_term", "lys", "arg"]
ACIDS = 5
SIDE = {"D": 1, "E": 2, "C": 3, "Y": 4, "H": 5, "K": 7, "R": 8}
LETTERS = "ACDEFGHIKLMNPQRSTVWY"
# A made-up truth, within the ranges a fit allows and away from every built-in scale.
TRUE = [3.35, 3.75, 4.35, 8.6, 10.2, 6.25, 7.85, 10.1, 12.2]
N_OFFSET = {"A": 0.15, "M": -0.4, "S": -0.55, "P": 0.7, "T": -0.6, "V": 0.0, "E": 0.25, "G": 0.3}
C_OFFSET = {"D": 0.9, "E": 1.1, "K": -0.2, "R": -0.3}


def charge(counts, pks, ph):
    q = 0.0
    for g, n in enumerate(counts):
        if n:
            if g < ACIDS:
                q -= n / (1.0 + 10.0 ** (pks[g] - ph))
            else:
                q += n / (1.0 + 10.0 ** (ph - pks[g]))
    return q


def pi(seq):
    counts = [0] * 9
    counts[0] = counts[6] = 1
    for c in seq:
        if c in SIDE:
            counts[SIDE[c]] += 1
    pks = list(TRUE)
    pks[6] += N_OFFSET.get(seq[0], 0.0)
    pks[0] += C_OFFSET.get(seq[-1], 0.0)
    low, high = -1.0, 15.0
    while high - low > 1e-9:
        mid = 0.5 * (low + high)
        if charge(counts, pks, mid) > 0:
            low = mid
        else:
            high = mid
    return 0.5 * (low + high)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("rows", type=int)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--noise", type=float, default=0.15, help="sd of the pI noise")
    parser.add_argument("--outliers", type=float, default=0.02, help="share of gross errors")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    out = sys.stdout
    out.write("peptide\tcharge\tpI\n")
    squares = 0.0
    for _ in range(args.rows):
        length = rng.randint(6, 30)
        body = "".join(rng.choice(LETTERS) for _ in range(length - 1))
        # Mostly tryptic ends, as in a digest, with some other ends to see the C-terminal rules.
        end = rng.choice("KR") if rng.random() < 0.7 else rng.choice(LETTERS)
        seq = body + end
        value = pi(seq) + rng.gauss(0.0, args.noise)
        if rng.random() < args.outliers:
            value += rng.choice([-1, 1]) * rng.uniform(1.5, 3.0)
        value = min(max(value, 0.0), 14.0)
        out.write(f"{seq}\t2\t{value:.3f}\n")
        squares += (round(value, 3) - pi(seq)) ** 2
    print("true pKs: " + " ".join(f"{k} {v}" for k, v in zip(GROUPS, TRUE)), file=sys.stderr)
    print("true model RMSE %.4f" % math.sqrt(squares / max(1, args.rows)), file=sys.stderr)


if __name__ == "__main__":
    main()
