# SPDX-License-Identifier: Apache-2.0
"""velmora.table() against velmora-cli's TSV of the same file and options."""

import gzip
import math
import warnings

import numpy as np
import pandas as pd
import pytest

import velmora
from conftest import generated_sequences, modified_sequences, plain_sequence, run_cli, write_fasta

import random

CASES = {
    # name: (sequences, velmora-cli options, keyword arguments)
    "default": (generated_sequences(11), [], {}),
    "scales, mono, charges": (
        generated_sequences(12), ["-s", "Bjellqvist", "-s", "ipc2_peptide", "-s", "EMBOSS",
                                  "--mono", "--charge-at", "7.4", "--charge-at", "3"],
        {"scales": ["Bjellqvist", "ipc2_peptide", velmora.Scale.builtin("EMBOSS")], "mono": True,
         "charge_at": [7.4, 3]}),
    "exact, all scales": (generated_sequences(13), ["-s", "all", "--exact", "--decimals", "9"],
                          {"scales": "all", "exact": True}),
    "ProForma, fixed modifications": (
        modified_sequences(14) + ["PEP[Nonsense]K", "K[Phospho"],
        ["--proforma", "--fixed-mod", "Carbamidomethyl@C", "--mono", "-s", "Bjellqvist"],
        {"proforma": True, "fixed_mods": ["Carbamidomethyl@C"], "mono": True,
         "scales": ["Bjellqvist"]}),
}


def cli_text(value, column, exact):
    if isinstance(value, str):
        return value
    if value is pd.NA or (isinstance(value, float) and math.isnan(value)):
        return "NA"
    if column in ("residues", "skipped"):
        return str(int(value))
    if column == "mono_mass":
        return f"{value:.5f}"
    if column.startswith("pI_") and exact:
        return f"{value:.9f}"
    return f"{value:.6g}"


def assert_same_table(frame, fasta, options, exact):
    header, rows, _ = run_cli([*options, str(fasta)])
    assert list(frame.columns) == header
    assert len(frame) == len(rows)
    for i, name in enumerate(header):
        got = [cli_text(x, name, exact) for x in frame[name].tolist()]
        assert got == [row[i] for row in rows], name


@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_the_frame_is_the_clis_table(case, tmp_path):
    sequences, options, kwargs = CASES[case]
    fasta = tmp_path / "records.fasta"
    write_fasta(fasta, sequences, wrap=None if kwargs.get("proforma") else 60)
    with warnings.catch_warnings(record=True):
        warnings.simplefilter("always")
        frame = velmora.table(fasta, **kwargs)
    assert_same_table(frame, fasta, options, kwargs.get("exact", False))
    assert frame["id"].map(type).eq(str).all()
    counts = "Int64" if kwargs.get("proforma") else "int64"
    assert str(frame["residues"].dtype) == counts and str(frame["skipped"].dtype) == counts
    for name in frame.columns[3:]:
        assert frame[name].dtype == np.float64, name


def test_the_figures_are_the_functions_doubles(tmp_path):
    sequences = generated_sequences(15)
    fasta = tmp_path / "records.fasta"
    write_fasta(fasta, sequences)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", velmora.InputWarning)
        frame = velmora.table(fasta, scales=["EMBOSS", "Bjellqvist"], charge_at=7.4)
        exact = velmora.table(fasta, scales=["Toseland"], exact=True, mono=True)
    for scale in ("EMBOSS", "Bjellqvist"):
        expected = velmora.isoelectric_point(sequences, scale)
        assert frame[f"pI_{scale}"].to_numpy().tobytes() == expected.tobytes()
        expected = velmora.charge(sequences, 7.4, scale)
        assert frame[f"charge_pH7.4_{scale}"].to_numpy().tobytes() == expected.tobytes()
    assert (exact["pI_Toseland"].to_numpy().tobytes() ==
            velmora.isoelectric_point(sequences, "Toseland", exact=True).tobytes())
    assert (exact["mono_mass"].to_numpy().tobytes() ==
            velmora.mass(sequences, monoisotopic=True).tobytes())


@pytest.fixture(scope="module")
def proteome(tmp_path_factory):
    """A few megabytes of proteins: read in parts by many threads, or through gzip."""
    rng = random.Random(16)
    folder = tmp_path_factory.mktemp("proteome")
    plain = folder / "proteome.fasta"
    write_fasta(plain, [plain_sequence(rng, 50, 1500) for _ in range(5000)], wrap=60)
    packed = folder / "proteome.fasta.gz"
    packed.write_bytes(gzip.compress(plain.read_bytes()))
    return plain, packed


def test_threads_and_gzip_change_no_row(proteome):
    plain, packed = proteome
    one = velmora.table(plain, scales=["EMBOSS", "Nozaki"], threads=1)
    assert len(one) == 5000
    for source, threads in ((plain, 0), (plain, 3), (packed, 1), (packed, 0)):
        pd.testing.assert_frame_equal(velmora.table(source, scales=["EMBOSS", "Nozaki"],
                                                    threads=threads), one)
    assert_same_table(one, plain, ["-s", "EMBOSS", "-s", "Nozaki"], exact=False)
    both = velmora.table([plain, str(packed)], threads=2)
    assert len(both) == 10000 and both["id"].iloc[5000] == "r0"


def test_lines_input_reads_one_record_a_line(tmp_path):
    path = tmp_path / "peptides.txt"
    path.write_text("PEPTIDE 12 rest\n\nKKR\n  DDE\n")
    frame = velmora.table(path, input="lines")
    assert frame["id"].tolist() == ["PEPTIDE", "KKR", "DDE"]
    assert_same_table(frame, path, ["--input", "lines"], exact=False)
    # The name in any case, as --input takes it.
    assert velmora.table(path, input="Lines").equals(frame)
    assert not velmora.table(path, input="FASTA").equals(frame)


def test_records_without_figures_warn_with_the_clis_words(tmp_path):
    path = tmp_path / "some.fasta"
    path.write_text(">full\nPEPTIDE\n>empty\n>letters\nxyz\n")
    with pytest.warns(velmora.InputWarning) as caught:
        frame = velmora.table(path)
    messages = [str(w.message) for w in caught]
    assert messages == [f"{path}: record empty: no residue letters; mass and pI are NA",
                        f"{path}: record letters: no residue letters; mass and pI are NA"]
    assert frame["mass"].isna().tolist() == [False, True, True]


def test_input_faults_raise_naming_file_and_record(tmp_path):
    binary = tmp_path / "binary.fasta"
    binary.write_bytes(b">one\nPEPTIDE\n>two\nPEP\0TIDE\n")
    cut = tmp_path / "cut.fasta.gz"
    cut.write_bytes(gzip.compress(b">one\nPEPTIDE\n" * 1000)[:-20])
    directory = tmp_path / "folder"
    directory.mkdir()
    cases = [
        (tmp_path / "absent.fasta", ["absent.fasta", "No such file"]),
        (binary, ["binary.fasta", "record two"]),
        (cut, ["cut.fasta.gz"]),
        (directory, ["folder"]),
    ]
    for path, words in cases:
        _, _, done = run_cli([str(path)])
        with pytest.raises(velmora.InputError) as raised:
            velmora.table(path)
        assert isinstance(raised.value, ValueError)
        for word in words:
            assert word in str(raised.value), str(raised.value)
        # The very message velmora-cli prints.
        assert f"velmora-cli: {raised.value}" in done.stderr.decode()


def test_bad_options_are_refused():
    cases = [
        (dict(scales=[]), ValueError, "at least one scale"),
        (dict(scales=["Nope"]), ValueError, "valid names"),
        (dict(input="csv"), ValueError, "fasta"),
        (dict(charge_at=[7, 7.0000001]), ValueError, "same columns"),
        (dict(charge_at=[15]), ValueError, "outside 0 to 14"),
        (dict(fixed_mods=["Nope@C"]), ValueError, "Nope@C"),
        (dict(threads=-2), ValueError, "threads"),
        # velmora-cli's bound: more would only start threads, tens of thousands of them.
        (dict(threads=1025), ValueError, "up to 1024"),
        (dict(threads=2**40), ValueError, "up to 1024"),
        # A str is true: "no" would turn the option on.
        (dict(proforma="no"), TypeError, "proforma is True or False"),
        (dict(mono="false"), TypeError, "mono is True or False"),
        (dict(charge_at=float("nan")), ValueError, "charge_at nan is outside"),
        (dict(charge_at="7"), TypeError, "charge_at"),
        (dict(scales=None), TypeError, "scales are"),
    ]
    for kwargs, error, words in cases:
        with pytest.raises(error, match=words):
            velmora.table("whatever.fasta", **kwargs)


def test_a_path_is_taken_whole(tmp_path):
    # A zero byte would end the name early, at the file before it.
    (tmp_path / "small.fasta").write_text(">one\nPEPTIDE\n")
    for source in (str(tmp_path / "small.fasta") + "\0.gz", [tmp_path / "small.fasta", 7], 7):
        with pytest.raises((ValueError, TypeError), match="zero byte|a path or a list"):
            velmora.table(source)
    with pytest.raises(ValueError, match="zero byte"):
        velmora.Scale.from_file(str(tmp_path / "small.fasta") + "\0.pk")
    # An open file's lines are no file names.
    with open(tmp_path / "small.fasta") as opened:
        with pytest.raises(TypeError, match="not an open file.*small.fasta"):
            velmora.table(opened)


def test_fasta_text_is_no_path(tmp_path, monkeypatch):
    text = ">sp|P1|X desc\nPEPTIDE\n>two\nKKK\n"
    for source in (text, [text], ">PEPTIDE"):
        with pytest.raises(ValueError) as raised:
            velmora.table(source)
        message = str(raised.value)
        assert "source is a path" in message and "isoelectric_point()" in message, message
        assert "\n" not in message
    # A file may be called so all the same.
    monkeypatch.chdir(tmp_path)
    (tmp_path / ">odd\nname").write_text(">one\nPEPTIDE\n")
    assert velmora.table(">odd\nname")["id"].tolist() == ["one"]
