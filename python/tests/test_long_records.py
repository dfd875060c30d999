# SPDX-License-Identifier: Apache-2.0
"""One LongRecordsWarning per call when a scale fitted to peptides computes longer records: its
text velmora-cli's note on the same input, the figures unchanged."""

import os
import random
import subprocess
import warnings

import numpy as np
import pandas as pd
import pytest

import velmora
from conftest import RESIDUES, plain_sequence, program, write_fasta

LONGEST = 60  # the longest peptide Velmora and IPC2_peptide were fitted to


def proteome(seed, count=300):
    """Peptides and proteins, with the lengths either side of the fitted longest."""
    rng = random.Random(seed)
    texts = [plain_sequence(rng, 5, 40) if i % 3 else plain_sequence(rng, 80, 900)
             for i in range(count)]
    return texts + ["A" * LONGEST, "K" * (LONGEST + 1), "D" * (LONGEST - 1)]


def longer(texts, longest=LONGEST):
    return sum(1 for t in texts if len(t) > longest)


def note(count, names, longest=LONGEST):
    return (f"{count} record{' is' if count == 1 else 's are'} longer than {longest} residues, "
            f"the longest peptide {names} {'was' if ' and ' not in names else 'were'} fitted "
            "to: pIs past that length are extrapolated (IPC2_protein is the scale fitted to "
            "proteins)")


def caught(call):
    """The call's result and the warnings it gave."""
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        result = call()
    return result, seen


PROTEOME = proteome(1)
CALLS = {
    # name: a call on PROTEOME (or its FASTA file, for table) under scale s
    "list": lambda s, path, t: velmora.isoelectric_point(PROTEOME, s, threads=t),
    "exact": lambda s, path, t: velmora.isoelectric_point(PROTEOME, s, exact=True, threads=t),
    "Series": lambda s, path, t: velmora.isoelectric_point(pd.Series(PROTEOME), s, threads=t),
    "2-D array": lambda s, path, t: velmora.isoelectric_point(
        np.array(PROTEOME, dtype=object).reshape(3, -1), s, threads=t),
    "masked array": lambda s, path, t: velmora.isoelectric_point(
        np.ma.array(PROTEOME, mask=[False] * len(PROTEOME)), s, threads=t),
    "charge": lambda s, path, t: velmora.charge(PROTEOME, 7.4, s, threads=t),
    "ProForma": lambda s, path, t: velmora.isoelectric_point(PROTEOME, s, proforma=True,
                                                             threads=t),
    "table": lambda s, path, t: velmora.table(path, s, charge_at=[5, 9], threads=t),
}


@pytest.fixture(scope="module")
def proteome_file(tmp_path_factory):
    path = tmp_path_factory.mktemp("long") / "proteome.fa"
    write_fasta(path, PROTEOME, wrap=60)
    return path


def cli_note(args):
    done = subprocess.run([program("VELMORA_CLI"), *args], capture_output=True, check=True)
    prefix = b"velmora-cli: note: "
    return [line[len(prefix):].decode() for line in done.stderr.splitlines()
            if line.startswith(prefix)]


@pytest.mark.parametrize("threads", [1, 4])
@pytest.mark.parametrize("call", CALLS, ids=list(CALLS))
def test_a_peptide_scale_warns_once_per_call_with_the_clis_note(call, threads, proteome_file):
    expected = note(longer(PROTEOME), "Velmora")
    assert cli_note(["-s", "Velmora", str(proteome_file)]) == [expected]
    _, seen = caught(lambda: CALLS[call]("Velmora", proteome_file, threads))
    assert [(w.category, str(w.message)) for w in seen] == [
        (velmora.LongRecordsWarning, expected)]
    assert issubclass(velmora.LongRecordsWarning, UserWarning)
    # Said where the user called.
    assert seen[0].filename == __file__


def test_one_text_is_one_record():
    for text in ("K" * (LONGEST + 1), "PEPT" * 40):
        _, seen = caught(lambda: velmora.isoelectric_point(text, "ipc2_peptide"))
        assert [str(w.message) for w in seen] == [note(1, "IPC2_peptide")]


QUIET = {
    "peptides under Velmora": lambda: velmora.isoelectric_point(
        [t for t in PROTEOME if len(t) <= LONGEST], "Velmora", threads=4),
    "a peptide of the longest length": lambda: velmora.charge("A" * LONGEST, 7.0, "Velmora"),
    "proteins under IPC2_protein": lambda: velmora.isoelectric_point(PROTEOME, "IPC2_protein"),
    "proteins under a published table": lambda: velmora.isoelectric_point(PROTEOME, "EMBOSS"),
    # Fitted to peptides, but of no stated length: nothing to say a record is past it.
    "proteins under IPC_peptide": lambda: velmora.isoelectric_point(PROTEOME, "IPC_peptide"),
    "masses of proteins": lambda: velmora.mass(PROTEOME, monoisotopic=True, threads=4),
    "residues of proteins": lambda: velmora.residues(PROTEOME),
    # Letters that are no residues do not make a record long.
    "a long text of few residues": lambda: velmora.isoelectric_point(
        "PEPTIDE" + "x" * 500 + "-" * 500, "Velmora"),
    "a long ProForma text of few residues": lambda: velmora.isoelectric_point(
        "[Acetyl]-" + "K[Acetyl]S[Phospho]" * 30, "Velmora", proforma=True),
    # Nor do the masked elements, which are not read.
    "masked proteins": lambda: velmora.isoelectric_point(
        np.ma.array(PROTEOME, mask=[len(t) > LONGEST for t in PROTEOME]), "Velmora"),
}


@pytest.mark.parametrize("case", QUIET, ids=list(QUIET))
def test_no_warning_where_no_record_is_longer_than_a_scale_saw(case):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        QUIET[case]()


def test_missing_and_unreadable_texts_are_no_records():
    texts = [None, float("nan"), pd.NA, "K" * 100, "PEP[Nonsense]" + "K" * 100, "D" * 70]
    figures, seen = caught(lambda: velmora.isoelectric_point(texts, "Velmora", proforma=True,
                                                             errors="nan"))
    assert np.isnan(figures[[0, 1, 2, 4]]).all() and not np.isnan(figures[[3, 5]]).any()
    assert [str(w.message) for w in seen] == [note(2, "Velmora")]
    # A call that raises says only why.
    for bad, error in ((None, TypeError), ("PEP[Nonsense]K", ValueError)):
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            with pytest.raises(error, match="element 1"):
                velmora.isoelectric_point(["K" * 100, bad], "Velmora", proforma=True)


def test_as_an_error_it_comes_after_the_work(tmp_path):
    # Raised in place of the figures, once they are made: the threads are gone and the next
    # call gives what a call without the filter gives.
    tasks = len(os.listdir("/proc/self/task"))
    expected, _ = caught(lambda: velmora.isoelectric_point(PROTEOME * 200, "Velmora",
                                                           threads=4))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(velmora.LongRecordsWarning, match=f"^{longer(PROTEOME) * 200} rec"):
            velmora.isoelectric_point(PROTEOME * 200, "Velmora", threads=4)
        assert len(os.listdir("/proc/self/task")) == tasks
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", velmora.LongRecordsWarning)
            again = velmora.isoelectric_point(PROTEOME * 200, "Velmora", threads=4)
    assert again.tobytes() == expected.tobytes()
    # table(): the records' messages first, as velmora-cli prints its note after the rows.
    path = tmp_path / "with-empty.fa"
    write_fasta(path, ["", *PROTEOME])
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(velmora.InputWarning, match="no residue letters"):
            velmora.table(path, "Velmora")
    _, seen = caught(lambda: velmora.table(path, "Velmora"))
    assert [w.category for w in seen] == [velmora.InputWarning, velmora.LongRecordsWarning]


def lab_file(path, longest, median):
    pks = velmora.Scale.builtin("EMBOSS").pks
    path.write_text("name Lab\n" + "".join(f"{k} {v!r}\n" for k, v in pks.items()) +
                    f"fitted.longest {longest}\nfitted.median {median}\n")
    return path


def test_a_labs_scale_warns_by_its_own_fitted_length(proteome_file, tmp_path):
    path = lab_file(tmp_path / "lab.pk", 30, 12)
    lab = velmora.Scale.from_file(path)
    pks = velmora.Scale.builtin("EMBOSS").pks
    assert velmora.Scale.from_pks("Lab", dict(pks, **{"fitted.longest": 30,
                                                      "fitted.median": 12})) == lab
    _, seen = caught(lambda: velmora.isoelectric_point(PROTEOME, lab))
    assert [str(w.message) for w in seen] == [note(longer(PROTEOME, 30), "Lab", 30)]
    # Two lengths in one run: one warning, a line for each, velmora-cli's lines.
    expected = [note(longer(PROTEOME, 30), "Lab", 30),
                note(longer(PROTEOME), "IPC2_peptide and Velmora")]
    assert cli_note(["--pk-file", str(path), "-s", "IPC2_peptide", "-s", "Velmora",
                     str(proteome_file)]) == expected
    _, seen = caught(lambda: velmora.table(proteome_file, [lab, "IPC2_peptide", "Velmora"]))
    assert [str(w.message) for w in seen] == ["\n".join(expected)]
    # Fitted to proteins (a median past 50 residues): nothing to say.
    proteins = velmora.Scale.from_file(lab_file(tmp_path / "proteins.pk", 900, 300))
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        velmora.isoelectric_point(PROTEOME, proteins)


def test_many_long_texts_on_many_threads_are_each_counted_once():
    # Past the texts that are computed on a thread of their own, so that Ctrl+C may end it.
    rng = random.Random(5)
    texts = ["".join(rng.choice(RESIDUES) for _ in range(rng.choice((20, 61, 300))))
             for _ in range(40000)]
    _, seen = caught(lambda: velmora.charge(texts, 7.0, "Velmora", threads=8))
    assert [str(w.message) for w in seen] == [note(longer(texts), "Velmora")]


# Records whose text and residues differ in length, either way, and the edges of the length: a
# file's records as strings give velmora-cli's note on the file, with or without ProForma.
EDGES = [
    "A" * LONGEST, "K" * (LONGEST + 1), "k" * (LONGEST + 1), "D" * 30 + "d" * 31,
    " ".join("E" * (LONGEST + 1)), "H" * 30 + "\u00a0" + "H" * 31, "X" * 70, "R" * 61 + "*",
    "", "[Acetyl]-" + "S[Phospho]" * 30, "<[Carbamidomethyl]@C>" + "C" * 61,
    "M[+15.995]" * 61, "PEP[Nonsense]" + "K" * 70, "K" * 61 + "\r",
]


@pytest.mark.parametrize("proforma", [False, True], ids=["plain", "ProForma"])
def test_a_files_records_as_strings_give_the_files_note(proforma, tmp_path):
    path = tmp_path / "edges.fa"
    write_fasta(path, EDGES)
    args = ["-s", "Velmora", *(["--proforma"] if proforma else []), str(path)]
    done = subprocess.run([program("VELMORA_CLI"), *args], capture_output=True)
    expected = [line[len(b"velmora-cli: note: "):].decode() for line in done.stderr.splitlines()
                if line.startswith(b"velmora-cli: note: ")]
    assert len(expected) == 1
    _, seen = caught(lambda: velmora.isoelectric_point(EDGES, "Velmora", proforma=proforma,
                                                       errors="nan"))
    assert [str(w.message) for w in seen if w.category is velmora.LongRecordsWarning] == expected
    _, seen = caught(lambda: velmora.table(path, "Velmora", proforma=proforma))
    assert [str(w.message) for w in seen if w.category is velmora.LongRecordsWarning] == expected
