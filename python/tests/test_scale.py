# SPDX-License-Identifier: Apache-2.0
"""velmora.Scale and velmora.scales(): the engine's table, the pK-file format, pickling."""

import pickle
import struct
import subprocess
import sys
import types

import pytest

import velmora
from conftest import run_cli

KEYS = ["c_term", "asp", "glu", "cys", "tyr", "his", "n_term", "lys", "arg"]


def test_scales_are_the_engines_table_in_its_order():
    header, rows, _ = run_cli(["--list-sets"])
    assert header[0] == "name"
    assert velmora.scales() == [row[0] for row in rows]
    for row in rows:
        scale = velmora.Scale.builtin(row[0].swapcase())
        assert scale.name == row[0] and scale.is_builtin
        assert [float(x) for x in row[1:10]] == [scale.pks[k] for k in KEYS]
        assert (row[10] == "yes") == any(key.startswith(("n_term.", "c_term."))
                                         for key in scale.pks)
        assert row[11] == scale.fitted_to
        # Lengths are known only of a fit to sequences, and only then in the pK file's keys.
        known = scale.fitted_longest is not None
        assert known == ("fitted.longest" in scale.pks) == (scale.fitted_median is not None)
        assert not known or scale.fitted_to in ("peptides", "proteins")
    velmora_scale = velmora.Scale.builtin("velmora")
    assert (velmora_scale.fitted_to, velmora_scale.fitted_longest,
            velmora_scale.fitted_median) == ("peptides", 60, 13)


def bits(pks):
    return {key: struct.pack("<d", value) for key, value in pks.items()}


@pytest.mark.parametrize("name", velmora.scales())
def test_text_and_pks_read_back_to_the_same_bits(name):
    builtin = velmora.Scale.builtin(name)
    pks = builtin.pks
    # A third of a pK has no short decimal form: its text must still read back exactly.
    pks["his"] = pks["his"] + 1 / 3
    own = velmora.Scale.from_pks("Own_" + name, pks)
    again = velmora.Scale.from_text(own.to_text())
    assert bits(again.pks) == bits(pks) and again.name == "Own_" + name
    assert again == own and hash(again) == hash(own) and again != builtin
    for scale in (builtin, own):
        copy = pickle.loads(pickle.dumps(scale))
        assert copy == scale and copy.is_builtin == scale.is_builtin
        assert (velmora.isoelectric_point("ACDKRHEY", copy) ==
                velmora.isoelectric_point("ACDKRHEY", scale))


def test_every_kind_of_scale_pickles_under_every_protocol(tmp_path):
    pks = velmora.Scale.builtin("Velmora").pks
    pks["his"] += 1 / 3
    scales = {
        "builtin": velmora.Scale.builtin("ipc2_peptide"),
        "coupled builtin": velmora.Scale.builtin("Velmora"),
        "from_pks": velmora.Scale.from_pks("Own", pks),
        "from_text": velmora.Scale.from_text(
            velmora.Scale.builtin("EMBOSS").to_text().replace("EMBOSS", "Mine")),
    }
    peptide = "ACDEFGHIKLMNPQRSTVWYKKH"
    expected = {label: velmora.isoelectric_point(peptide, s, exact=True).hex()
                for label, s in scales.items()}
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        (tmp_path / f"{protocol}.pickle").write_bytes(pickle.dumps(scales, protocol=protocol))
    # Read back where nothing of this process is left: a fresh interpreter.
    script = (
        "import pickle, sys, velmora\n"
        "for path in sys.argv[2:]:\n"
        "    scales = pickle.loads(open(path, 'rb').read())\n"
        "    print(sorted((k, velmora.isoelectric_point(sys.argv[1], s, exact=True).hex(),\n"
        "                  s.is_builtin) for k, s in scales.items()))\n")
    paths = sorted(str(p) for p in tmp_path.glob("*.pickle"))
    done = subprocess.run([sys.executable, "-c", script, peptide, *paths], capture_output=True,
                          text=True, check=True)
    want = str(sorted((k, expected[k], s.is_builtin) for k, s in scales.items()))
    assert done.stdout.splitlines() == [want] * len(paths)


def test_a_file_scale_is_the_clis_pk_file(tmp_path):
    path = tmp_path / "mine.pk"
    path.write_text("# measured in our lab\nname Lab_1\n" +
                    "".join(f"{k} {4 + i * 0.75}\n" for i, k in enumerate(KEYS)) +
                    "n_term.A 7.25\n")
    scale = velmora.Scale.from_file(path)
    assert scale.name == "Lab_1" and scale.pks["n_term.A"] == 7.25
    peptides = ["ADEKR", "GHCYK", "AAAAK", "DDDDE"]
    header, rows, _ = run_cli(["--exact", "--decimals", "9", "--pk-file", str(path), "-s",
                               "EMBOSS", "--input", "lines", "-"],
                              stdin="\n".join(peptides).encode())
    column = header.index("pI_Lab_1")
    got = velmora.isoelectric_point(peptides, scale, exact=True)
    assert [f"{x:.9f}" for x in got] == [row[column] for row in rows]


BAD_TEXTS = {
    "missing key": ("name X\nc_term 3\n", "missing"),
    "unknown key": ("name X\nfoo 3\n", "unknown key 'foo'"),
    "out of range": ("name X\nc_term 30\n", "outside -5 to 20"),
    "built-in name": ("name emboss\n", "taken by the built-in scale EMBOSS"),
    "two values": ("name X\nc_term 3 4\n", "more than one value"),
}


@pytest.mark.parametrize("case", BAD_TEXTS, ids=list(BAD_TEXTS))
def test_bad_pk_text_says_where(case, tmp_path):
    text, words = BAD_TEXTS[case]
    with pytest.raises(ValueError, match=words) as raised:
        velmora.Scale.from_text(text, source="lab.pk")
    assert str(raised.value).startswith("lab.pk:")
    path = tmp_path / "bad.pk"
    path.write_text(text)
    with pytest.raises(ValueError, match=words) as raised:
        velmora.Scale.from_file(str(path))
    assert str(raised.value).startswith(str(path) + ":")


def test_from_pks_refuses_what_no_file_holds(tmp_path):
    good = velmora.Scale.builtin("EMBOSS").pks
    cases = [
        (dict(good, lys=float("nan")), ValueError, "not a finite number"),
        (dict(good, lys="10"), TypeError, "not a number"),
        (dict(good, lys=True), TypeError, "not a number"),
        (dict(good, **{"lys 1\nasp": 3.0}), ValueError, "one word"),
        ({k: v for k, v in good.items() if k != "arg"}, ValueError, "missing 'arg'"),
        ({**good, 7: 1.0}, TypeError, "keys of pks are str"),
        (dict(good, lys=10**400), ValueError, "not a finite number"),
        (dict(good, **{"lys\udc80": 3.0}), ValueError, "surrogate"),
        (list(good.items()), TypeError, "pks is a dict"),
        # Four groups one residue away (KKK): 4 x 0.5 x ln10/4 > 1, more than one root possible.
        (dict(good, **{"coupling.1": 0.5}), ValueError, r"ln10/4 times .* must stay below 1"),
        (dict(good, **{"shift.base.after.Q": 2.5}), ValueError, "outside -2 to 2"),
    ]
    for pks, error, words in cases:
        with pytest.raises(error, match=words):
            velmora.Scale.from_pks("Mine", pks)
    # Any mapping will do, as the stub says.
    assert velmora.Scale.from_pks("Mine", types.MappingProxyType(good)).pks == good
    for call in (lambda: velmora.Scale.from_pks("Mine\udc80", good),
                 lambda: velmora.Scale.from_text("name Mine\udc80\n"),
                 lambda: velmora.Scale.from_text("name Mine\n", source="lab\udc80.pk")):
        with pytest.raises(ValueError, match="surrogate"):
            call()
    with pytest.raises(ValueError, match="No such file"):
        velmora.Scale.from_file(tmp_path / "absent.pk")
    with pytest.raises(ValueError, match="valid names: EMBOSS, DTASelect"):
        velmora.Scale.builtin("Nope")
    with pytest.raises(TypeError, match="Scale.builtin"):
        velmora.Scale("EMBOSS")
    # Made by __new__ alone, it would hold no scale for its methods to read.
    with pytest.raises(TypeError, match="Scale.builtin"):
        velmora.Scale.__new__(velmora.Scale)


def test_repr_shows_what_a_scale_is():
    assert repr(velmora.Scale.builtin("bjellqvist")) == "Scale.builtin('Bjellqvist')"
    pks = velmora.Scale.builtin("Bjellqvist").pks
    text = repr(velmora.Scale.from_pks("Mine", pks))
    assert text.startswith("<Scale 'Mine': c_term=3.55 asp=4.05")
    assert text.endswith("9 terminal pKs>")


def test_what_a_scale_was_fitted_to_is_part_of_it():
    pks = velmora.Scale.builtin("EMBOSS").pks
    plain = velmora.Scale.from_pks("Lab", pks)
    short = velmora.Scale.from_pks("Lab", dict(pks, **{"fitted.longest": 30,
                                                       "fitted.median": 12}))
    long = velmora.Scale.from_pks("Lab", dict(pks, **{"fitted.longest": 900,
                                                      "fitted.median": 400}))
    assert [s.fitted_to for s in (plain, short, long)] == ["not stated", "peptides", "proteins"]
    assert (short.fitted_longest, short.fitted_median) == (30, 12)
    assert plain.fitted_longest is None and plain.fitted_median is None
    # Equal scales hash alike; these differ in what they warn of, so they are not equal.
    assert plain != short and short != long and len({plain, short, long}) == 3
    again = velmora.Scale.from_text(short.to_text())
    assert again == short and hash(again) == hash(short)
    assert repr(short).endswith("fitted to peptides (median 12, longest 30 residues)>")
    assert "fitted" not in repr(plain)
    for scale in (plain, short, long):
        copy = pickle.loads(pickle.dumps(scale))
        assert copy == scale and copy.fitted_longest == scale.fitted_longest


class _OldPickle:
    """What a Scale of one's own pickled to before pK files held fitted lengths."""

    def __init__(self, text):
        self.text = text

    def __reduce__(self):
        return velmora._scale_of, (False, self.text)


def test_a_scale_pickled_before_fitted_lengths_still_loads():
    text = "name Old\n" + "".join(f"{k} {4 + i * 0.5}\n" for i, k in enumerate(KEYS))
    old = pickle.loads(pickle.dumps(_OldPickle(text)))
    assert old == velmora.Scale.from_text(text) and old.fitted_to == "not stated"
    assert old.pks == {k: 4 + i * 0.5 for i, k in enumerate(KEYS)}


def test_fitted_lengths_are_whole_and_given_together():
    pks = velmora.Scale.builtin("EMBOSS").pks
    cases = [
        ({"fitted.longest": 60.5, "fitted.median": 13}, "no whole number of residues"),
        ({"fitted.longest": 0, "fitted.median": 0}, "no whole number of residues"),
        ({"fitted.longest": 60}, "'fitted.longest' without 'fitted.median'"),
        ({"fitted.longest": 10, "fitted.median": 13}, "longer than 'fitted.longest' 10"),
    ]
    for extra, words in cases:
        with pytest.raises(ValueError, match=words):
            velmora.Scale.from_pks("Lab", dict(pks, **extra))


def test_charge_under_a_map_is_zero_at_the_pi():
    # A map flat to 9 and steep beyond: the model's root lies far from the pI it reports, and
    # charge() names the pI's pH axis.
    pks = velmora.Scale.builtin("EMBOSS").pks
    pks.update({"coupling.0": 0.25, "coupling.1": 0.15, "coupling.2": 0.1})
    for k, knot in enumerate(["9.5", "10"]):
        pks["map." + knot] = -0.35 * (k + 1)
    scale = velmora.Scale.from_pks("Mapped", pks)
    for peptide in ("KKKKKKKKRGG", "RKAAA", "DDKKEERRH"):
        pi = velmora.isoelectric_point(peptide, scale, exact=True)
        assert abs(velmora.charge(peptide, pi, scale)) < 1e-5
        assert velmora.charge(peptide, pi - 0.01, scale) > 0 > velmora.charge(peptide, pi + 0.01,
                                                                               scale)
