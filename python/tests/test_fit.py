# SPDX-License-Identifier: Apache-2.0
"""velmora.fit() against velmora-fit's JSON report and predictions on a table of the same rows."""

import csv
import io
import json
import pickle
import random
import subprocess

import numpy as np
import pandas as pd
import pytest

import velmora
from conftest import MODIFIED, plain_sequence, program

if not velmora._core.has_fit:
    pytest.skip("built without Ceres Solver: no fit", allow_module_level=True)


def measurements(seed, count, proforma=False):
    """Peptides with pIs of a known scale plus noise."""
    rng = random.Random(seed)
    truth = velmora.Scale.builtin("Bjellqvist").pks
    truth.update({"lys": 10.4, "his": 6.2, "n_term.S": 7.1})
    truth = velmora.Scale.from_pks("Truth", truth)
    sequences = []
    for _ in range(count):
        text = plain_sequence(rng, 7, 22)
        if proforma:
            text = "".join(c + MODIFIED[c] if c in "STM" and rng.random() < 0.3 else c
                           for c in text)
        sequences.append(text)
    exact = velmora.isoelectric_point(sequences, truth, exact=True, proforma=proforma)
    measured = [round(x + rng.gauss(0, 0.08), 3) for x in exact]
    return sequences, measured


CASES = {
    # name: (rows, velmora-fit options, keyword arguments)
    "defaults": (measurements(1, 60), [], {}),
    "nine pKs, squared loss, ten folds": (
        measurements(2, 50), ["--model", "nine", "--loss", "squared", "--folds", "10",
                              "--seed", "7"],
        {"model": "nine", "loss": "squared", "folds": 10, "seed": 7}),
    "ProForma with a fixed modification": (
        measurements(3, 40, proforma=True), ["--proforma", "--fixed-mod", "Oxidation@M"],
        {"proforma": True, "fixed_mods": ["Oxidation@M"]}),
    "electrostatic": (measurements(4, 60), ["--model", "electrostatic", "--folds", "2"],
                      {"model": "electrostatic", "folds": 2}),
    "electrostatic without a map": (
        measurements(5, 60), ["--model", "electrostatic", "--no-map", "--folds", "2"],
        {"model": "electrostatic", "map": False, "folds": 2}),
    "electrostatic without neighbour shifts": (
        measurements(6, 60), ["--model", "electrostatic", "--no-shifts", "--folds", "2"],
        {"model": "electrostatic", "shifts": False, "folds": 2}),
}


def run_fit(rows, options, tmp_path):
    sequences, measured = rows
    table = tmp_path / "measured.tsv"
    table.write_text("sequence\tpI\n" + "".join(f"{s}\t{m!r}\n"
                                                 for s, m in zip(sequences, measured)))
    predictions = tmp_path / "predictions.tsv"
    scale = tmp_path / "fitted.pk"
    done = subprocess.run([program("VELMORA_FIT"), "--format", "json", "--predictions",
                           str(predictions), "-o", str(scale), *options, str(table)],
                          capture_output=True, check=True)
    rows = list(csv.DictReader(io.StringIO(predictions.read_text()), delimiter="\t"))
    return json.loads(done.stdout), rows, velmora.Scale.from_file(scale)


def errors(report):
    return {"rmse": report["rmse"], "mae": report["mae"], "max_error": report["max_error"],
            "within": report["within_0_5"]}


@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_the_fit_is_velmora_fits(case, tmp_path):
    rows, options, kwargs = CASES[case]
    report, predictions, written = run_fit(rows, options, tmp_path)
    result = velmora.fit(*rows, **kwargs)
    fitted = report["fit"]
    assert result.start == fitted["start"]
    assert result.training == errors(fitted["training"])
    assert result.cross_validated == errors(fitted["cross_validated"])
    assert result.training_rmse == fitted["training"]["rmse"]
    assert result.cv_rmse == fitted["cross_validated"]["rmse"]
    assert result.noise == fitted["noise"]
    assert result.shift_penalty == fitted.get("shift_penalty", 0.0)
    # Neighbour shifts travel with the scale exactly when the fit had them.
    shifted = any(key.startswith("shift.") for key in result.scale.pks)
    assert shifted == (kwargs.get("model") == "electrostatic" and kwargs.get("shifts", True))
    assert result.converged == fitted["converged"]
    lengths = {"fitted.longest", "fitted.median"}
    assert result.scale.name == "fitted" and set(result.scale.pks) - set(fitted["pk"]) == lengths
    assert {k: v for k, v in result.scale.pks.items() if k not in lengths} == fitted["pk"]
    # The pK file's scale, what it was fitted to included; a pickled copy is the same.
    assert result.scale == written and result.scale.fitted_to == "peptides"
    assert pickle.loads(pickle.dumps(result.scale)) == result.scale
    scores = [dict(errors(s["errors"]), name=s["name"]) for s in report["scales"]]
    assert result.scores.to_dict("records") == scores
    assert list(result.scores.columns) == ["name", "rmse", "mae", "max_error", "within"]

    frame = result.predictions
    assert list(frame.columns) == ["sequence", "measured", "pI_" + result.start, "pI_fitted",
                                   "pI_cv", "fold"]
    assert frame["sequence"].tolist() == [row["sequence"] for row in predictions]
    for column in ("pI_" + result.start, "pI_fitted", "pI_cv"):
        assert [f"{x:.6f}" for x in frame[column]] == [row[column] for row in predictions]
    assert frame["fold"].tolist() == [int(row["fold"]) for row in predictions]


def test_the_fitted_scale_predicts_its_own_pis(tmp_path):
    sequences, measured = CASES["defaults"][0]
    result = velmora.fit(pd.Series(sequences), np.array(measured))
    exact = velmora.isoelectric_point(sequences, result.scale, exact=True)
    # The fit's own root finder and the library's agree to far below the reported digits.
    assert np.abs(exact - result.predictions["pI_fitted"].to_numpy()).max() < 1e-6


def test_the_labs_fitted_scale_warns_of_records_longer_than_its_rows():
    sequences, measured = measurements(7, 40)
    # Left out, this row's length is none of the fit's.
    sequences.append("K" * 90)
    measured.append(float("nan"))
    with pytest.warns(velmora.InputWarning, match="row 40 skipped"):
        result = velmora.fit(sequences, measured, model="nine", errors="skip")
    lengths = sorted(len(s) for s in sequences[:40])
    scale = result.scale
    assert (scale.fitted_longest, scale.fitted_median) == (lengths[-1], lengths[19])
    assert scale.pks["fitted.longest"] == lengths[-1]
    longer = ["A" * (lengths[-1] + 1) + "K", "D" * 300, "PEPTIDEK"]
    with pytest.warns(velmora.LongRecordsWarning) as caught:
        velmora.isoelectric_point(longer, scale)
    assert [str(w.message) for w in caught] == [
        f"2 records are longer than {lengths[-1]} residues, the longest peptide fitted was "
        "fitted to: pIs past that length are extrapolated (IPC2_protein is the scale fitted to "
        "proteins)"]
    # A pickled copy carries it.
    with pytest.warns(velmora.LongRecordsWarning, match="^1 record is"):
        velmora.charge("D" * 300, 7.0, pickle.loads(pickle.dumps(scale)))


def test_rows_that_cannot_be_used_are_named_or_skipped(tmp_path):
    sequences, measured = CASES["defaults"][0]
    sequences = sequences[:30] + ["PEPT[Phospho]IDE", "", "ACDK"] + sequences[30:]
    measured = measured[:30] + [4.0, 5.0, 17.0] + measured[30:]
    with pytest.raises(ValueError, match=r"row 30: the sequence 'PEPT\[Phospho\]IDE' holds "
                                         r".*\(modifications need ProForma reading\)"
                                         r".*2 more rows"):
        velmora.fit(sequences, measured)
    with pytest.warns(velmora.InputWarning, match="row 32 skipped: the measured pI '17' is "
                                                  "outside 0 to 14"):
        result = velmora.fit(sequences, measured, errors="skip")
    assert [i for i, _ in result.skipped] == [30, 31, 32]
    report, _, _ = run_fit((sequences, measured), [], tmp_path)
    assert report["skipped"] == 3 and result.cv_rmse == report["fit"]["cross_validated"]["rmse"]
    assert 30 not in result.predictions.index and 33 in result.predictions.index


def test_the_electrostatic_fit_skips_the_rows_velmora_fit_skips(tmp_path):
    sequences, measured = measurements(7, 40, proforma=True)
    for i, text in {5: "[Acetyl]-K[Acetyl]DE", 12: "PEPK[Acetyl][Methyl]D", 20: "PEPBKD"}.items():
        sequences[i] = text
    with pytest.warns(velmora.InputWarning):
        result = velmora.fit(sequences, measured, model="electrostatic", proforma=True, folds=2,
                             errors="skip")
    table = tmp_path / "measured.tsv"
    table.write_text("sequence\tpI\n" + "".join(f"{s}\t{m!r}\n"
                                                 for s, m in zip(sequences, measured)))
    done = subprocess.run([program("VELMORA_FIT"), "--format", "json", "--proforma", "--model",
                           "electrostatic", "--folds", "2", str(table)], capture_output=True,
                          check=True, text=True)
    lines = [int(line.split(":")[2]) for line in done.stderr.splitlines()
             if ": row skipped: " in line]
    assert [i for i, _ in result.skipped] == [5, 12, 20]
    assert lines == [i + 2 for i, _ in result.skipped]
    report = json.loads(done.stdout)
    assert report["skipped"] == 3 and len(result.predictions) == 37
    assert result.cv_rmse == report["fit"]["cross_validated"]["rmse"]


def test_a_row_says_what_it_is_in_plain_words():
    sequences, measured = CASES["defaults"][0]
    cases = [(3, "row 0: is an int, not a str"),
             ("\u00e9PEP\0K", "row 0: binary data (a zero byte at position 5)")]
    for bad, words in cases:
        with pytest.raises((ValueError, TypeError)) as raised:
            velmora.fit([bad] + sequences, [5.0] + measured)
        assert words in str(raised.value)
    # Positions are the str's, characters and not bytes.
    bad = "S[Phospho|INFO:caf\u00e9]PEP*"
    with pytest.raises(ValueError, match=rf"\(at position {bad.index('*') + 1}\)"):
        velmora.fit([bad] + sequences, [5.0] + measured, proforma=True)


def test_masked_rows_are_missing_ones():
    sequences, measured = CASES["defaults"][0]
    kept = velmora.fit(sequences[1:], measured[1:])
    # Under the mask stands what it hides: a row of its own, which the fit must not use.
    hidden_pi = np.ma.array([13.9] + measured[1:], mask=[True] + [False] * (len(measured) - 1))
    hidden_row = np.ma.array(["KKKKKKKK"] + sequences[1:],
                             mask=[True] + [False] * (len(sequences) - 1))
    for rows, pis in ((sequences, hidden_pi), (hidden_row, [13.9] + measured[1:])):
        with pytest.raises((ValueError, TypeError), match="row 0: .*(missing|nan)"):
            velmora.fit(rows, pis)
        with pytest.warns(velmora.InputWarning, match="row 0 skipped"):
            result = velmora.fit(rows, pis, errors="skip")
        assert (result.training_rmse, result.cv_rmse) == (kept.training_rmse, kept.cv_rmse)


def test_a_hand_made_result_has_a_repr():
    assert "FitResult" in repr(velmora.FitResult())


def test_many_skipped_rows_are_all_counted():
    sequences, measured = CASES["defaults"][0]
    bad = 25
    with pytest.warns(velmora.InputWarning) as caught:
        result = velmora.fit(sequences + ["xyz"] * bad, measured + [5.0] * bad, errors="skip")
    assert len(result.skipped) == bad
    shown = [str(w.message) for w in caught]
    # A few are shown, and the rest are counted rather than dropped without a word.
    assert shown[-1].startswith(f"and {bad - len(shown) + 1} more rows skipped")


def test_missing_measurements_are_rows_to_skip():
    sequences, measured = CASES["defaults"][0]
    kept = velmora.fit(sequences[1:], measured[1:])
    gaps = {
        "list with None": [None] + measured[1:],
        "list with pandas' NA": [pd.NA] + measured[1:],
        "nullable Series": pd.Series([pd.NA] + measured[1:], dtype="Float64"),
    }
    for label, values in gaps.items():
        with pytest.raises(ValueError, match="row 0: the measured pI 'nan'"):
            velmora.fit(sequences, values)
        with pytest.warns(velmora.InputWarning, match="row 0 skipped"):
            result = velmora.fit(sequences, values, errors="skip")
        assert result.skipped[0][0] == 0, label
        # The very fit of the other rows.
        assert (result.training_rmse, result.cv_rmse) == (kept.training_rmse, kept.cv_rmse)


def test_too_little_to_fit_is_refused():
    sequences, measured = CASES["defaults"][0]
    cases = [
        ((sequences[:19], measured[:19]), {}, "19 usable rows; a fit needs at least 20"),
        ((sequences[:5] * 4, measured[:5] * 4), {"folds": 6}, "6 folds need as many"),
        ((sequences, measured[:-1]), {}, "sequences but"),
        ((sequences, measured), {"model": "ten"}, "valid models"),
        ((sequences, measured), {"map": False}, "needs model='electrostatic'"),
        ((sequences, measured), {"shifts": False}, "needs model='electrostatic'"),
        ((sequences, measured), {"folds": 1}, "not 2 to 1000"),
        ((sequences, measured), {"name": "EMBOSS"}, "name 'EMBOSS'"),
        ((sequences, measured), {"fixed_mods": ["Oxidation@M"]}, "proforma=True only"),
        ((sequences, measured), {"folds": 2**40}, "not 2 to 1000"),
        ((sequences, measured), {"seed": 2**64}, "2\\*\\*64 - 1"),
    ]
    for rows, kwargs, words in cases:
        with pytest.raises(ValueError, match=words):
            velmora.fit(*rows, **kwargs)
    with pytest.raises(TypeError, match="proforma is True or False"):
        velmora.fit(sequences, measured, proforma="no")


def test_model_and_loss_are_named_in_any_case():
    sequences, measured = CASES["defaults"][0]
    plain = velmora.fit(sequences, measured, model="nine", loss="squared")
    shouted = velmora.fit(sequences, measured, model="NINE", loss="Squared")
    assert (shouted.training_rmse, shouted.cv_rmse) == (plain.training_rmse, plain.cv_rmse)


def test_series_pair_by_label_or_are_refused():
    sequences, measured = CASES["defaults"][0]
    labels = [f"p{i}" for i in range(len(sequences))]
    frame = pd.DataFrame({"sequence": sequences, "pI": measured}, index=labels)
    same = velmora.fit(frame["sequence"], frame["pI"])
    assert same.cv_rmse == velmora.fit(sequences, measured).cv_rmse
    # Sorted, the measurements would pair with other peptides were they taken by position.
    with pytest.raises(ValueError, match="index is not that of sequences"):
        velmora.fit(frame["sequence"], frame["pI"].sort_values())
