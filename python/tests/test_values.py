# SPDX-License-Identifier: Apache-2.0
"""Every figure of the functions against velmora-cli's table of the same records and options,
under every built-in scale and one of a file's."""

import math

import pytest

import velmora
from conftest import generated_sequences, modified_sequences, run_cli, write_fasta

BAD_PROFORMA = ["PEP[Nonsense]TIDE", "PEPT[Phospho", "(PEP)TIDE", "[Acetyl]-", "PEP{glycan}K"]

CASES = {
    # name: (sequences, wrap the FASTA lines at, velmora-cli options, keyword arguments)
    "plain": (generated_sequences(1), 60, [], {}),
    "exact": (generated_sequences(2), 50, ["--exact", "--decimals", "9"], {"exact": True}),
    "fixed modification without ProForma": (
        generated_sequences(3), 60, ["--fixed-mod", "Carbamidomethyl@C"],
        {"fixed_mods": ["Carbamidomethyl@C"]}),
    "ProForma": (modified_sequences(4) + BAD_PROFORMA, None, ["--proforma"],
                 {"proforma": True}),
    "ProForma, exact, fixed modifications": (
        modified_sequences(5) + BAD_PROFORMA, None,
        ["--proforma", "--exact", "--decimals", "9", "--fixed-mod", "Oxidation@M",
         "--fixed-mod", "Acetyl@N-term"],
        {"proforma": True, "exact": True, "fixed_mods": ["Oxidation@M", "Acetyl@N-term"]}),
}
CHARGE_AT = [7.4, 2.0]


def text_of(value, digits):
    """A figure as velmora-cli prints it."""
    if math.isnan(value):
        return "NA"
    return f"{value:.{digits}f}" if isinstance(digits, int) else f"{value:{digits}}"


def record_texts(sequences, wrap):
    """What Python is given: each record's sequence lines, line ends and all."""
    if not wrap:
        return list(sequences)
    return ["\n".join(text[i:i + wrap] for i in range(0, len(text), wrap)) for text in sequences]


@pytest.fixture(scope="module")
def own_scale(tmp_path_factory):
    pks = velmora.Scale.builtin("Bjellqvist").pks
    pks.update({"his": 6.25, "lys": 10.125, "c_term.K": 3.3})
    scale = velmora.Scale.from_pks("Own_1", pks)
    path = tmp_path_factory.mktemp("scale") / "own.pk"
    path.write_text(scale.to_text())
    return scale, path


@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_every_figure_is_the_cli_figure(case, tmp_path, own_scale):
    sequences, wrap, options, kwargs = CASES[case]
    scale, scale_path = own_scale
    fasta = tmp_path / "records.fasta"
    write_fasta(fasta, sequences, wrap)
    charge_options = [x for ph in CHARGE_AT for x in ("--charge-at", str(ph))]
    header, rows, _ = run_cli(["-s", "all", "--pk-file", str(scale_path), "--mono",
                               *charge_options, *options, str(fasta)])
    assert len(rows) == len(sequences)
    columns = {name: [row[i] for row in rows] for i, name in enumerate(header)}
    texts = record_texts(sequences, wrap)
    common = {k: v for k, v in kwargs.items() if k != "exact"}
    pi_digits = 9 if kwargs.get("exact") else ".6g"

    residues = velmora.residues(texts, proforma=kwargs.get("proforma", False), errors="nan")
    mass = velmora.mass(texts, errors="nan", **common)
    # residues() takes no fixed modifications; a record that they leave unread (a mass shift
    # where one sits) has residues but no mass, and NA in the table.
    fixed = bool(kwargs.get("fixed_mods"))
    unread = [fixed and x > 0 and math.isnan(m) for x, m in zip(residues, mass)]
    assert ["NA" if u else text_of(x, 0) for x, u in zip(residues, unread)] == columns["residues"]
    assert [text_of(x, ".6g") for x in mass] == columns["mass"]
    mono = velmora.mass(texts, monoisotopic=True, errors="nan", **common)
    assert [text_of(x, 5) for x in mono] == columns["mono_mass"]

    for name in [*velmora.scales(), scale]:
        label = name if isinstance(name, str) else name.name
        pis = velmora.isoelectric_point(texts, name, errors="nan", **kwargs)
        assert [text_of(x, pi_digits) for x in pis] == columns["pI_" + label], label
        for ph in CHARGE_AT:
            charges = velmora.charge(texts, ph, name, errors="nan", **common)
            assert ([text_of(x, ".6g") for x in charges] ==
                    columns[f"charge_pH{ph:g}_{label}"]), (label, ph)


@pytest.mark.parametrize("case", ["plain", "ProForma"])
def test_one_sequence_at_a_time_gives_the_same_doubles(case):
    sequences, wrap, _, kwargs = CASES[case]
    texts = record_texts(sequences, wrap)[:80]
    for scale in ("EMBOSS", "Bjellqvist", "IPC2_peptide"):
        together = velmora.isoelectric_point(texts, scale, errors="nan", **kwargs)
        alone = [velmora.isoelectric_point(t, scale, errors="nan", **kwargs) for t in texts]
        assert together.tobytes() == __import__("numpy").array(alone).tobytes()


def test_threads_change_no_figure():
    texts = generated_sequences(7, count=30000)
    for figure in (lambda **k: velmora.isoelectric_point(texts, "Bjellqvist", **k),
                   lambda **k: velmora.isoelectric_point(texts, exact=True, **k),
                   lambda **k: velmora.charge(texts, 7.4, **k),
                   lambda **k: velmora.mass(texts, **k)):
        one = figure(threads=1)
        assert figure(threads=0).tobytes() == one.tobytes()
        assert figure(threads=3).tobytes() == one.tobytes()
