#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Write a synthetic UniProt-style proteome: the same bytes for the same seed and count.

Lengths follow a log-normal close to real proteomes (median near 330, mean near 390),
clipped to 50..2000 residues; residues follow the composition of reviewed UniProt entries,
with a sprinkle of X, B, Z and U as in real files, so every reader meets skipped letters.
"""

import argparse
import math
import random
import sys

# Percent composition of reviewed UniProt entries, rounded.
RESIDUES = (
    ("A", 8.25), ("R", 5.53), ("N", 4.06), ("D", 5.45), ("C", 1.37),
    ("Q", 3.93), ("E", 6.75), ("G", 7.07), ("H", 2.27), ("I", 5.96),
    ("L", 9.66), ("K", 5.84), ("M", 2.42), ("F", 3.86), ("P", 4.70),
    ("S", 6.56), ("T", 5.34), ("W", 1.08), ("Y", 2.92), ("V", 6.87),
    ("X", 0.015), ("B", 0.002), ("Z", 0.002), ("U", 0.002),
)

SPECIES = (
    ("HUMAN", "Homo sapiens", 9606),
    ("MOUSE", "Mus musculus", 10090),
    ("RAT", "Rattus norvegicus", 10116),
    ("BOVIN", "Bos taurus", 9913),
    ("DANRE", "Danio rerio", 7955),
    ("DROME", "Drosophila melanogaster", 7227),
    ("CAEEL", "Caenorhabditis elegans", 6239),
    ("YEAST", "Saccharomyces cerevisiae (strain ATCC 204508 / S288c)", 559292),
    ("ARATH", "Arabidopsis thaliana", 3702),
    ("ECOLI", "Escherichia coli (strain K12)", 83333),
    ("BACSU", "Bacillus subtilis (strain 168)", 224308),
    ("MYCTU", "Mycobacterium tuberculosis (strain ATCC 25618 / H37Rv)", 83332),
)

QUALIFIERS = ("", "", "", "Putative ", "Probable ", "Uncharacterized ")

FAMILIES = (
    "serine/threonine-protein kinase {g}",
    "ATP-dependent RNA helicase {g}",
    "zinc finger protein {n}",
    "60S ribosomal protein L{n}",
    "40S ribosomal protein S{n}",
    "E3 ubiquitin-protein ligase {g}",
    "ABC transporter permease protein {g}",
    "NADH dehydrogenase [ubiquinone] 1 alpha subcomplex subunit {n}",
    "cytochrome c oxidase subunit {n}",
    "transcription factor {g}",
    "solute carrier family {n} member {m}",
    "tRNA (guanine-N(7)-)-methyltransferase",
    "DNA-directed RNA polymerase subunit {g}",
    "heat shock protein {n} kDa",
    "protein {g}",
)

UPPER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
ALNUM = UPPER + "0123456789"

# Accession pattern [OPQ][0-9][A-Z0-9]{3}[0-9]; an odd stride through its space keeps
# accessions unique without a set of the ones already drawn.
ACCESSION_SPACE = 3 * 10 * 36 ** 3 * 10
ACCESSION_STRIDE = 7919


def accession(index):
    k = (index * ACCESSION_STRIDE + 104729) % ACCESSION_SPACE
    k, d2 = divmod(k, 10)
    k, a3 = divmod(k, 36)
    k, a2 = divmod(k, 36)
    k, a1 = divmod(k, 36)
    k, d1 = divmod(k, 10)
    return "OPQ"[k] + str(d1) + ALNUM[a1] + ALNUM[a2] + ALNUM[a3] + str(d2)


def gene(rng):
    letters = "".join(rng.choice(UPPER) for _ in range(rng.choice((3, 4, 4))))
    return letters + str(rng.randint(1, 99))


def gene_case(name, mnemonic):
    if mnemonic in ("HUMAN", "BOVIN"):
        return name
    if mnemonic in ("MOUSE", "RAT"):
        return name[0] + name[1:].lower()
    if mnemonic in ("YEAST", "DROME"):
        return name
    return name.lower()


def header(rng, index):
    mnemonic, organism, taxon = rng.choice(SPECIES)
    g = gene(rng)
    family = rng.choice(FAMILIES).format(g=g, n=rng.randint(1, 40), m=rng.randint(1, 12))
    description = rng.choice(QUALIFIERS) + family
    description = description[0].upper() + description[1:]
    return ">sp|%s|%s_%s %s OS=%s OX=%d GN=%s PE=1 SV=1\n" % (
        accession(index), g, mnemonic, description, organism, taxon, gene_case(g, mnemonic))


def length(rng, mu, sigma):
    while True:
        n = int(round(math.exp(rng.gauss(mu, sigma))))
        if 50 <= n <= 2000:
            return n


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--records", type=int, default=200000)
    parser.add_argument("--seed", type=int, default=20240917)
    parser.add_argument("--output", required=True, help="FASTA file to write")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    letters = [r for r, _ in RESIDUES]
    cumulative = []
    total = 0.0
    for _, w in RESIDUES:
        total += w
        cumulative.append(total)

    with open(args.output, "w", encoding="ascii", newline="\n") as out:
        for index in range(args.records):
            head = header(rng, index)
            n = length(rng, 5.8, 0.62)
            seq = "M" + "".join(rng.choices(letters, cum_weights=cumulative, k=n - 1))
            lines = [seq[i:i + 60] for i in range(0, n, 60)]
            out.write(head)
            out.write("\n".join(lines))
            out.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
