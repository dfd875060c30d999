#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Average mass and isoelectric point of every record of a FASTA file, with Biopython.

The peer that velmora-cli is compared with: one TSV row per record (id, residues, mass, pI).
Letters outside the twenty standard residues (X, B, Z, U, ...) are dropped before the
analysis, since ProteinAnalysis refuses them in molecular_weight().
"""

import sys

from Bio.SeqIO.FastaIO import SimpleFastaParser
from Bio.SeqUtils.ProtParam import ProteinAnalysis

STANDARD = "ACDEFGHIKLMNPQRSTVWY"
DROP = {c: None for c in range(256) if chr(c) not in STANDARD}


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: biopython_pi.py FILE.fasta\n")
        return 2
    write = sys.stdout.write
    write("id\tresidues\tmass\tpI\n")
    with open(sys.argv[1], encoding="ascii", errors="replace") as handle:
        for title, seq in SimpleFastaParser(handle):
            ident = title.split(None, 1)[0] if title else ""
            clean = seq.translate(DROP)
            if not clean:
                write("%s\t0\tNA\tNA\n" % ident)
                continue
            analysis = ProteinAnalysis(clean)
            write("%s\t%d\t%.2f\t%.2f\n" % (ident, len(clean), analysis.molecular_weight(),
                                          analysis.isoelectric_point()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
