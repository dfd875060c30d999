# SPDX-License-Identifier: Apache-2.0
"""velmora.from_smiles: structures as velmora-cli --input smiles gives them."""

import math
import warnings

import pytest

import velmora
from conftest import run_cli

pytestmark = pytest.mark.skipif(not velmora._core.has_structures,
                                reason="built without RDKit")

KL = "CC(C)C[C@H](NC(=O)[C@@H](N)CCCCN)C(=O)O"
# Written by hand in the form RDKit's sequence-to-structure gives: the residue groups must
# take each scale's pKs.
PEPTIDES = {
    "KL": KL,
    "GDE": "NCC(=O)N[C@@H](CC(=O)O)C(=O)N[C@@H](CCC(=O)O)C(=O)O",
    "CHY": "N[C@@H](CS)C(=O)N[C@@H](Cc1c[nH]cn1)C(=O)N[C@@H](Cc1ccc(O)cc1)C(=O)O",
    "PRA": "C[C@H](NC(=O)[C@H](CCCNC(=N)N)NC(=O)[C@@H]1CCCN1)C(=O)O",
}


@pytest.mark.parametrize("scale", ["EMBOSS", "Bjellqvist", "IPC2_peptide", "Patrickios"])
def test_peptides_as_smiles_have_their_sequences_points(scale):
    frame = velmora.from_smiles(list(PEPTIDES.values()), scale, names=list(PEPTIDES),
                                charge_at=[2.0, 7.4])
    exact = velmora.from_smiles(list(PEPTIDES.values()), scale, exact=True)
    for i, sequence in enumerate(PEPTIDES):
        assert frame["id"][i] == sequence
        assert frame[f"pI_{scale}"][i] == velmora.isoelectric_point(sequence, scale)
        assert exact[f"pI_{scale}"][i] == velmora.isoelectric_point(sequence, scale, exact=True)
        for ph in (2.0, 7.4):
            assert frame[f"charge_pH{ph:g}_{scale}"][i] == pytest.approx(
                velmora.charge(sequence, ph, scale), abs=1e-12)


def test_the_same_figures_as_velmora_cli():
    lines = [KL + "\tKL", "CC(=O)O acetic acid", "C[N+](C)(C)CCOP(=O)(O)O", "c1ccccc1",
             "C1CC( broken"]
    header, rows, done = run_cli(["--input", "smiles", "-s", "EMBOSS", "-s", "Lehninger",
                                  "--mono", "--charge-at", "7.4", "--groups", "--exact",
                                  "--decimals", "9"],
                                 stdin=("\n".join(lines) + "\n").encode())
    assert done.returncode == 1
    smiles = [line.split(None, 1)[0] for line in lines]
    names = [line.split(None, 1)[1] if len(line.split(None, 1)) > 1 else "" for line in lines]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", velmora.InputWarning)
        frame = velmora.from_smiles(smiles, ["EMBOSS", "Lehninger"], names=names, mono=True,
                                    charge_at=7.4, groups=True, exact=True, errors="nan")
    assert frame.columns.tolist() == header
    for i, row in enumerate(rows):
        for column, text in zip(header, row):
            value = frame[column][i]
            if text == "NA":
                assert value is None or value is velmora_na() or math.isnan(value), column
            elif column in ("id",) or column.startswith("groups_"):
                assert value == text, column
            elif column == "atoms":
                assert int(value) == int(text)
            elif column.startswith("pI_"):
                assert f"{value:.9f}" == text, column
            elif column == "mono_mass":
                assert f"{value:.5f}" == text
            else:
                assert f"{value:.6g}" == text, column


def velmora_na():
    import pandas
    return pandas.NA


def test_refused_smiles_raise_or_give_nan():
    with pytest.raises(ValueError, match=r"element 1 of smiles, 'C1CC\(', is not a structure "
                                         r"RDKit reads: SMILES Parse Error"):
        velmora.from_smiles(["CCO", "C1CC("])
    with pytest.warns(velmora.InputWarning, match="valence"):
        frame = velmora.from_smiles(["CN(C)(C)(C)C", "CC(=O)O"], errors="nan")
    assert math.isnan(frame["mass"][0])
    assert frame["mass"][1] == pytest.approx(60.052, abs=1e-3)


def test_group_files_and_their_faults(tmp_path):
    own = tmp_path / "own.tsv"
    own.write_text("carboxylic acid\t[CX3:1](=O)[OX2H1,OX1-]\tacid\t5.0\t-\tlab\n")
    frame = velmora.from_smiles("CC(=O)O", charge_at=5.0, group_files=own, groups=True)
    assert frame["charge_pH5_EMBOSS"][0] == pytest.approx(-0.5)
    assert frame["groups_EMBOSS"][0] == "carboxylic acid 5"
    bad = tmp_path / "bad.tsv"
    bad.write_text("# ours\nlab\t[N:1\tbase\t9\t-\tlab\n")
    with pytest.raises(velmora.InputError, match=r"bad.tsv: line 2: bad SMARTS"):
        velmora.from_smiles("CCN", group_files=[bad])
    with pytest.raises(velmora.InputError, match="cannot open"):
        velmora.from_smiles("CCN", group_files=[tmp_path / "none.tsv"])


def test_threads_change_nothing():
    smiles = [KL, "CC(=O)O", "CCN", "OC(=O)CN(CC(=O)O)CCN(CC(=O)O)CC(=O)O"] * 50
    one = velmora.from_smiles(smiles, "all", threads=1)
    many = velmora.from_smiles(smiles, "all", threads=7)
    assert one.equals(many)


def test_bad_arguments():
    with pytest.raises(TypeError, match="element 1 of smiles is no str"):
        velmora.from_smiles(["CCO", 5])
    with pytest.raises(ValueError, match="names is a list of 2 str"):
        velmora.from_smiles(["CCO", "CCN"], names=["one"])
    with pytest.raises(ValueError, match="errors is"):
        velmora.from_smiles("CCO", errors="ignore")
