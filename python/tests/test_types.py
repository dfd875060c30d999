# SPDX-License-Identifier: Apache-2.0
"""What the functions take and give back: the shapes and types, NaN, and the errors."""

import math

import numpy as np
import pandas as pd
import pytest

import velmora
from conftest import run_cli

SEQUENCES = ["PEPTIDE", "ACDEFGHIKLMNPQRSTVWY", "KKKKR", ""]

FUNCTIONS = {
    "isoelectric_point": lambda s, **k: velmora.isoelectric_point(s, "Bjellqvist", **k),
    "charge": lambda s, **k: velmora.charge(s, 7.4, **k),
    "mass": lambda s, **k: velmora.mass(s, **k),
    "residues": lambda s, **k: velmora.residues(s, **k),
}


@pytest.mark.parametrize("name", FUNCTIONS)
def test_the_container_decides_the_result(name):
    function = FUNCTIONS[name]
    reference = np.array([function(s) for s in SEQUENCES], dtype=np.float64)
    single = function(SEQUENCES[0])
    assert type(single) is (int if name == "residues" else float)
    dtype = np.int64 if name == "residues" else np.float64
    containers = {
        "list": SEQUENCES,
        "tuple": tuple(SEQUENCES),
        "fixed-width array": np.array(SEQUENCES),
        "object array": np.array(SEQUENCES, dtype=object),
        "strided array": np.array([s for s in SEQUENCES for _ in "ab"], dtype=object)[::2],
        "big-endian array": np.array(SEQUENCES).astype(">U20"),
        "generator": (s for s in SEQUENCES),
    }
    for label, container in containers.items():
        got = function(container)
        assert isinstance(got, np.ndarray) and got.dtype == dtype, label
        np.testing.assert_array_equal(got, reference.astype(dtype), err_msg=label)

    grid = function(np.array(SEQUENCES).reshape(2, 2))
    assert grid.shape == (2, 2)
    np.testing.assert_array_equal(grid.reshape(-1), reference.astype(dtype))

    index = pd.Index(["w", "x", "y", "z"], name="peptide")
    for series in (pd.Series(SEQUENCES, index=index), pd.Series(SEQUENCES, index=index,
                                                                dtype="string")):
        got = function(series)
        assert isinstance(got, pd.Series) and got.dtype == dtype
        assert got.index.equals(index)
        np.testing.assert_array_equal(got.to_numpy(), reference.astype(dtype))


def test_series_names_say_the_figure():
    series = pd.Series(["PEPTIDE"])
    assert velmora.isoelectric_point(series, "ipc2_peptide").name == "pI_IPC2_peptide"
    assert velmora.charge(series, 7.4).name == "charge_pH7.4_EMBOSS"
    assert velmora.mass(series, monoisotopic=True).name == "mono_mass"
    assert velmora.residues(series).name == "residues"


def test_no_residues_or_no_root_is_nan():
    for text in ("", "xyz", "B-Z-J", "\n \t"):
        assert math.isnan(velmora.isoelectric_point(text))
        assert math.isnan(velmora.mass(text))
        assert math.isnan(velmora.charge(text, 7.0))
        assert velmora.residues(text) == 0
    # Trimethylated lysines keep their charge at any pH and no acid is left to balance it.
    no_root = "[Acetyl]-K[Trimethyl]K[Trimethyl]-[Amidated]"
    # Without a root the ten-step search gives none either, as velmora-cli prints NA.
    for exact in (False, True):
        assert math.isnan(velmora.isoelectric_point(no_root, proforma=True, exact=exact))
    assert velmora.charge(no_root, 14.0, proforma=True) > 0


BAD = {
    # sequences, error, words the message holds
    "unknown modification": (["PEPTIDE", "PEP[Nonsense]TIDE"], ValueError,
                             ["element 1", "column 4", "unknown modification 'Nonsense'"]),
    "open bracket": (["PEPT[Phospho", "K"], ValueError, ["element 0", "column"]),
    "not a str": (["PEPTIDE", "K", 3.5], TypeError, ["element 2", "is a float"]),
    "an int": (["PEPTIDE", 3], TypeError, ["element 1", "is an int"]),
    "missing value": (["PEPTIDE", None], TypeError,
                      ["element 1", "missing value (None)", 'errors="nan"']),
    "missing number": (["PEPTIDE", float("nan")], TypeError,
                       ["element 1", "missing value (nan)"]),
    "pandas' missing value": (["PEPTIDE", pd.NA], TypeError, ["element 1", "missing value"]),
    "zero byte": (["PEPTIDE", "PEP\0TIDE"], ValueError, ["element 1", "zero byte"]),
    # A FASTA file's text: its header's capitals would count as residues.
    "FASTA header": (["PEPTIDE", ">sp|P69905|HBA_HUMAN\nMVLSPADK", "K\n >two\nDE"], ValueError,
                     ["element 1", "FASTA header at position 1"]),
    "FASTA header after a no-break space": (["PEPTIDE", "\u00a0>HEADER WITH CAPITALS\nPEPTIDE"],
                                            ValueError, ["element 1", "FASTA header"]),
    "lone surrogate": (["PEPTIDE", "PEP\udc80TIDE"], ValueError, ["element 1", "surrogate"]),
    "lone surrogate in a fixed-width array": (np.array(["PEPTIDE", "PEP\udc80TIDE", "KD\ud800"]),
                                              ValueError, ["element 1", "surrogate"]),
}


@pytest.mark.parametrize("case", BAD, ids=list(BAD))
def test_bad_elements_are_named_or_nan(case):
    sequences, error, words = BAD[case]
    for name, function in FUNCTIONS.items():
        with pytest.raises(error) as raised:
            function(sequences, proforma=True)
        for word in words:
            assert word in str(raised.value), (name, str(raised.value))
        got = function(sequences, proforma=True, errors="nan")
        assert got.dtype == np.float64
        bad_at = int(words[0].split()[1])
        for i, text in enumerate(sequences):
            if i == bad_at:
                assert math.isnan(got[i]), name
            elif case in ("lone surrogate in a fixed-width array", "FASTA header",
                          "FASTA header after a no-break space"):
                assert math.isnan(got[i]) == (i > 0), name
            else:
                assert got[i] == function(text, proforma=True), name


def test_a_header_is_one_rule_with_velmora_cli(tmp_path):
    # velmora-cli reads a header's line as one, a text with it is refused here as records.
    for text, header in [(" \u00a0\t>A\nPEPTIDE", True), ("\u00a0\u00a0>A\nPEPTIDE", True),
                         ("K\n\u00a0>A\nPEPTIDE", True), ("K\u00a0>A\nPEPTIDE", False),
                         ("\u00a0PEP>A", False)]:
        path = tmp_path / "in.fasta"
        path.write_text(text, encoding="utf-8")
        _, rows, _ = run_cli([str(path)])
        assert (rows[-1][0] == "A") == header, text
        refused = math.isnan(velmora.residues([text], errors="nan")[0])
        assert refused == header, text


def test_positions_are_those_of_the_str(tmp_path):
    # Characters, as the str indexes them, not the bytes of its UTF-8.
    cases = [("\u00e9\u00e9\0K", "\0", "binary data (a zero byte at position {})"),
             ("\u00e9\u20ac\n>x\nK", ">", "FASTA header at position {}"),
             ("\U0001F600\n \u00a0>x", ">", "FASTA header at position {}")]
    for text, mark, words in cases:
        with pytest.raises(ValueError) as raised:
            velmora.residues(text)
        assert words.format(text.index(mark) + 1) in str(raised.value), text
    # A ProForma note may hold any text before the place.
    text = "S[Phospho|INFO:caf\u00e9 \u20ac]PEP*"
    with pytest.raises(ValueError, match=f"column {text.index('*') + 1}: unexpected"):
        velmora.residues(text, proforma=True)
    # What velmora-cli says of such a file.
    path = tmp_path / "zero.fasta"
    path.write_bytes(b">a\nK\0K\n")
    assert "binary data" in run_cli([str(path)])[2].stderr.decode()


def test_a_zero_byte_in_an_option_is_shown_whole():
    with pytest.raises(ValueError) as raised:
        velmora.mass("K", fixed_mods="Carbamidomethyl@C\0")
    assert "'Carbamidomethyl@C\\x00'" in str(raised.value)
    with pytest.raises(ValueError) as raised:
        velmora.Scale.builtin("EMBOSS\0x")
    assert "'EMBOSS\\x00x'" in str(raised.value)
    with pytest.raises(ValueError) as raised:
        velmora.Scale.from_text("name a\nasp x\n", "lab\0.pk")
    assert str(raised.value).startswith("lab\0.pk:2: "), str(raised.value)


@pytest.mark.parametrize("name", FUNCTIONS)
def test_a_masked_array_keeps_its_mask(name):
    function = FUNCTIONS[name]
    # Under the mask anything may stand: it is not read.
    texts = np.ma.array(np.array(["PEPTIDE", None, "KKK", 3], dtype=object),
                        mask=[False, True, False, True])
    got = function(texts)
    assert isinstance(got, np.ma.MaskedArray)
    assert got.mask.tolist() == [False, True, False, True]
    assert got.compressed().tolist() == function(["PEPTIDE", "KKK"]).tolist()
    grid = np.ma.array([["PEPTIDE", "KKK"], ["DD", "x"]], mask=[[False, True], [False, False]])
    got = function(grid)
    assert got.shape == (2, 2) and got.mask.tolist() == [[False, True], [False, False]]
    # A fault names the element's place among all of them.
    with pytest.raises(TypeError, match="element 2"):
        function(np.ma.array(np.array(["K", None, 5], dtype=object), mask=[False, True, False]))


def test_a_series_error_names_the_label():
    series = pd.Series(["PEPTIDE", "PEP[Nonsense]TIDE"], index=["first", "second"])
    with pytest.raises(ValueError, match=r"element 1 \(index 'second'\)"):
        velmora.isoelectric_point(series, proforma=True)


def test_bad_options_are_refused_with_their_name():
    cases = [
        (lambda: velmora.isoelectric_point("K", "NoSuchScale"), ValueError, "valid names"),
        (lambda: velmora.charge("K", 7.0, "All"), ValueError, "takes one"),
        (lambda: velmora.isoelectric_point("K", 3), TypeError, "scale"),
        (lambda: velmora.charge("K", 15), ValueError, "outside 0 to 14"),
        (lambda: velmora.charge("K", "7"), TypeError, "ph"),
        (lambda: velmora.mass("K", fixed_mods=["Nonsense@C"]), ValueError, "Nonsense@C"),
        (lambda: velmora.mass(["K"], threads=-1), ValueError, "threads"),
        (lambda: velmora.mass(["K"], errors="ignore"), ValueError, "errors"),
        (lambda: velmora.mass(b"PEPTIDE"), TypeError, "bytes"),
        (lambda: velmora.mass(np.array([1.0, 2.0])), TypeError, "float64"),
        # velmora-cli's bound: more would only start threads.
        (lambda: velmora.mass(["K"], threads=1025), ValueError, "up to 1024"),
        (lambda: velmora.mass(["K"], threads=2**40), ValueError, "up to 1024"),
        # A str is true: "no" would turn the option on.
        (lambda: velmora.isoelectric_point("K", exact="no"), TypeError, "exact is True or"),
        (lambda: velmora.mass("K", proforma="false"), TypeError, "proforma is True or"),
        (lambda: velmora.mass("K", monoisotopic="yes"), TypeError, "monoisotopic is True"),
        (lambda: velmora.mass("K", fixed_mods=None), TypeError, "fixed_mods are str"),
        (lambda: velmora.mass("C", fixed_mods="Carbamidomethyl@\udc80"), ValueError,
         "surrogate"),
        (lambda: velmora.isoelectric_point("K", "EMBOSS\udc80"), ValueError, "surrogate"),
        (lambda: velmora.Scale.builtin("\udc80"), ValueError, "surrogate"),
    ]
    for call, error, words in cases:
        with pytest.raises(error, match=words):
            call()


def test_containers_whose_iteration_is_no_sequence_are_refused():
    # Iterated, each would give figures of something else (keys, column names) or in an order
    # that cannot be matched back.
    cases = {
        "dict": ({"p1": "PEPTIDE", "p2": "KKKK"}, "dict"),
        "set": ({"PEPTIDE", "KKKK"}, "set"),
        "DataFrame": (pd.DataFrame({"sequence": ["PEPTIDE", "KKKK"]}), "df\\['sequence'\\]"),
        "int": (7, "not int"),
        "None": (None, "not NoneType"),
    }
    for function in FUNCTIONS.values():
        for label, (sequences, words) in cases.items():
            with pytest.raises(TypeError, match=words):
                function(sequences)


def test_scale_names_are_taken_in_any_case():
    assert (velmora.isoelectric_point("KDE", "bjellqvist") ==
            velmora.isoelectric_point("KDE", velmora.Scale.builtin("BJELLQVIST")))
