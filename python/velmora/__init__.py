# SPDX-License-Identifier: Apache-2.0
"""Isoelectric point, net charge, mass and residue count of peptides and proteins.

The figures are velmora-cli's, made by the same compiled code: the same sequence, scale and
options give the very same doubles the program prints (it prints the ten-step pI to six
significant digits). The functions take one str, or many: a list, tuple or numpy array of str
gives a numpy array, a pandas Series gives a Series with the same index, so that they also
run unchanged inside Dask's map_partitions.

    >>> import velmora
    >>> velmora.isoelectric_point("ACDEFGHIKLMNPQRSTVWY")
    7.35693359375
    >>> velmora.isoelectric_point(["PEPTIDE", "KKKK"], scale="Bjellqvist")
    array([ 3.91650391, 10.47705078])

Functions: isoelectric_point, charge, mass, residues, table (a FASTA file into a DataFrame
with velmora-cli's columns), from_smiles (structures into such a DataFrame), fit (a pK scale
calibrated to measured pIs), scales, modifications. Classes:
Scale, FitResult; errors: InputError, InputWarning, LongRecordsWarning.
"""

import collections.abc as _collections_abc
import io as _io
import math as _math
import numbers as _numbers
import os as _os
import sys as _sys
import warnings as _warnings

import numpy as _np

from . import _core
from ._core import Scale

# Where help() and repr() say it lives: where users import it from.
Scale.__module__ = "velmora"


def _no_new(cls, *args, **kwargs):
    # An instance made by __new__ alone holds no scale, and pybind11 would read one from it.
    raise TypeError("a Scale is made by Scale.builtin(name), Scale.from_file(path), "
                    "Scale.from_text(text) or Scale.from_pks(name, pks)")


Scale.__new__ = staticmethod(_no_new)


def _scale_of(builtin, text):
    return Scale.builtin(text) if builtin else Scale.from_text(text, "pickled scale")


def _reduce_scale(self):
    """What pickle keeps of a Scale: its name, or its pK file's text."""
    return _scale_of, self._state()


# A pickle names the function that makes the scale again, under every protocol.
Scale.__reduce__ = _reduce_scale

__version__ = _core.version
__all__ = [
    "InputError",
    "InputWarning",
    "FitResult",
    "LongRecordsWarning",
    "Scale",
    "charge",
    "fit",
    "from_smiles",
    "isoelectric_point",
    "mass",
    "modifications",
    "residues",
    "scales",
    "table",
]


class InputError(ValueError):
    """An input file that cannot be read: the message names the file and, where one is to
    blame, the record."""


class InputWarning(UserWarning):
    """A record that table() gives NaN figures (no residues, or not the notation asked for),
    with velmora-cli's message about it."""


class LongRecordsWarning(UserWarning):
    """A call computed pIs or charges through a scale fitted to peptides (Velmora,
    IPC2_peptide, a scale whose pK file states short fitted lengths) for records longer than
    any it was fitted to: velmora-cli's note, once per call. The figures are as without it."""


def _user_level():
    """The stacklevel of the first frame outside this package, for warnings.warn called by
    the function that calls this one."""
    frame = _sys._getframe(1)
    level = 1
    while frame is not None and frame.f_globals.get("__name__") == __name__:
        frame = frame.f_back
        level += 1
    return level


def _warn_long_records(note):
    # Raised once the figures are made, with Python's lock held: under simplefilter("error")
    # the call raises it in place of its result, its work done and its threads gone.
    if note:
        _warnings.warn(note, LongRecordsWarning, stacklevel=_user_level())


def scales():
    """The names of the built-in pK scales, in the table's order (velmora-cli --list-sets).

    >>> velmora.scales()[:3]
    ['EMBOSS', 'DTASelect', 'Solomon']
    """
    return list(_core.scale_names())


def modifications():
    """The modifications that proforma=True and fixed_mods know, as a text table: one line per
    modification and site, with its name, Unimod number, site, average and monoisotopic mass
    shifts and what it does to the charge (the table of velmora-cli --help).

    >>> print(velmora.modifications().splitlines()[0])
      Acetyl              1  N-term   42.0367   42.010565   no N-terminal amine
    """
    return _core.modification_table()


def _threads(threads):
    if (isinstance(threads, bool) or not isinstance(threads, _numbers.Integral) or
            not 0 <= threads <= _core.most_threads):
        raise ValueError(f"threads is {threads!r}: a count of threads up to "
                         f"{_core.most_threads}, or 0 for every core")
    return int(threads)


def _flag(value, name):
    # A str such as "no" is true: taking it would turn the option on.
    if not (isinstance(value, (bool, _np.bool_)) or
            (isinstance(value, _numbers.Integral) and value in (0, 1))):
        raise TypeError(f"{name} is True or False, not {value!r}")
    return bool(value)


def _unicode(text, what):
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        raise ValueError(f"{what} {text!r} is not valid Unicode (it holds a lone "
                         "surrogate)") from None
    return text


def _fixed(fixed_mods):
    if isinstance(fixed_mods, str):
        fixed_mods = [fixed_mods]
    elif not _iterable(fixed_mods):
        raise TypeError(f"fixed_mods are str such as 'Carbamidomethyl@C', or a list of them, "
                        f"not {fixed_mods!r}")
    mods = list(fixed_mods)
    for mod in mods:
        if not isinstance(mod, str):
            raise TypeError(f"fixed_mods are str such as 'Carbamidomethyl@C', not {mod!r}")
        _unicode(mod, "fixed_mods")
    return mods


def _iterable(obj):
    try:
        iter(obj)
    except TypeError:
        return False
    return True


def _many_texts(sequences, what):
    """sequences as a list, tuple or array, refusing the containers whose iteration is not
    their texts in an order."""
    pandas = _sys.modules.get("pandas")
    if pandas is not None and isinstance(sequences, pandas.DataFrame):
        raise TypeError(f"{what} are one column of a DataFrame, such as df['sequence'], not "
                        "the whole DataFrame (whose iteration gives its column names)")
    if isinstance(sequences, _collections_abc.Mapping):
        raise TypeError(f"{what} are not a dict: iterating one gives its keys; give "
                        "list(d.values()), or pandas.Series(d) to keep the keys as the index")
    if isinstance(sequences, (set, frozenset)):
        raise TypeError(f"{what} are not a set: its order is not the one the figures would "
                        "have to be matched back in; give a list")
    if isinstance(sequences, (list, tuple, _np.ndarray)):
        return sequences
    if not _iterable(sequences):
        raise TypeError(f"{what} are a str, or a list, tuple, numpy array or pandas Series of "
                        f"str, not {type(sequences).__name__}")
    return list(sequences)


def _errors(errors):
    if errors not in ("raise", "nan"):
        raise ValueError(f"errors is {errors!r}, not 'raise' or 'nan'")
    return errors == "nan"


def _ph(ph, what="ph"):
    if isinstance(ph, bool) or not isinstance(ph, _numbers.Real):
        raise TypeError(f"{what} is a number, not {ph!r}")
    ph = float(ph)
    if not 0.0 <= ph <= 14.0:
        raise ValueError(f"{what} {ph!r} is outside 0 to 14")
    return ph + 0.0  # -0 is 0


def _is_series(obj):
    # A Series exists only once pandas is imported: a list of peptides costs no pandas import.
    pandas = _sys.modules.get("pandas")
    return pandas is not None and isinstance(obj, pandas.Series)


def _apply(figure, sequences, name, *, scale="EMBOSS", ph=7.0, exact=False, proforma=False,
           fixed_mods=(), threads=1, errors="raise", counts=False):
    """One figure of every sequence, in the shape the sequences came in."""
    nan = _errors(errors)
    threads = _threads(threads)
    fixed = _fixed(fixed_mods)
    exact = _flag(exact, "exact")
    proforma = _flag(proforma, "proforma")
    if isinstance(scale, str) and scale.lower() == "all":
        raise ValueError("scale 'all' is every scale; this function takes one "
                         "(table(scales='all') gives a column for each)")
    if isinstance(sequences, str):
        values = _compute(figure, [sequences], None, scale, ph, exact, proforma, fixed, 1, nan)
        value = values[0]
        if counts and not _math.isnan(value):
            return int(value)
        return float(value)
    if isinstance(sequences, (bytes, bytearray)):
        raise TypeError("sequences are str; decode bytes first")
    if _is_series(sequences):
        texts = sequences.to_numpy(dtype=object)
        values = _compute(figure, texts, sequences.index, scale, ph, exact, proforma, fixed,
                          threads, nan)
        values = _counts(values, counts, nan)
        return _sys.modules["pandas"].Series(values, index=sequences.index, name=name(scale))
    if isinstance(sequences, _np.ma.MaskedArray):
        return _masked(figure, sequences, scale, ph, exact, proforma, fixed, threads, nan, counts)
    shape = None
    sequences = _many_texts(sequences, "sequences")
    if isinstance(sequences, _np.ndarray) and sequences.ndim != 1:
        shape = sequences.shape
        sequences = sequences.reshape(-1)
    values = _compute(figure, sequences, None, scale, ph, exact, proforma, fixed, threads, nan)
    values = _counts(values, counts, nan)
    return values.reshape(shape) if shape is not None else values


def _masked(figure, sequences, scale, ph, exact, proforma, fixed, threads, nan, counts):
    """A masked array's figures, with its mask: a masked element is not read at all (it may
    hold anything)."""
    mask = _np.ma.getmaskarray(sequences)
    data = _np.asarray(sequences.data).reshape(-1)
    kept = _np.flatnonzero(~mask.reshape(-1))
    values = _counts(_compute(figure, data[kept], None, scale, ph, exact, proforma, fixed,
                              threads, nan, kept), counts, nan)
    full = _np.zeros(data.shape, dtype=values.dtype)
    full[kept] = values
    return _np.ma.array(full.reshape(mask.shape), mask=mask)


def _counts(values, counts, nan):
    # A count stays an integer unless errors="nan" needs room for NaN.
    return values.astype(_np.int64) if counts and not nan else values


def _compute(figure, texts, index, scale, ph, exact, proforma, fixed, threads, nan,
             positions=None):
    values, fault, note = _core.compute(figure, texts, scale, ph, exact, proforma, fixed,
                                        threads, nan)
    if fault is None:
        _warn_long_records(note)
        return values
    position, message, is_type = fault
    if positions is not None:  # the element's place among all, masked ones too
        position = int(positions[position])
    where = f"element {position}"
    if index is not None:
        where += f" (index {index[position]!r})"
    raise (TypeError if is_type else ValueError)(f"sequence {where}: {message}")


def _scale_name(scale):
    return scale.name if isinstance(scale, Scale) else Scale.builtin(scale).name


def isoelectric_point(sequences, scale="EMBOSS", *, exact=False, proforma=False, fixed_mods=(),
                      threads=1, errors="raise"):
    """The isoelectric point of each sequence.

    sequences  a str, or a list, tuple or numpy array of str, or a pandas Series of str; a
               masked array gives a masked array with its mask (masked elements unread)
    scale      a built-in scale's name (any case, see scales()) or a velmora.Scale
    exact      the true root of the charge, instead of the ten-step search's value (which is
               what velmora-cli prints by default, to six significant digits)
    proforma   read the sequences as ProForma (modifications such as PEPT[Phospho]IDE)
    fixed_mods modifications on every residue of a kind, as velmora-cli --fixed-mod takes
               them: "Carbamidomethyl@C"
    threads    threads to compute on, up to 1024; 0 for every core (Python's lock is
               released meanwhile)
    errors     "raise" (a sequence that is no valid ProForma, holds a FASTA header, or is no
               str, raises ValueError or TypeError naming the element) or "nan" (it gives
               NaN)

    A str gives a float; a list, tuple or array gives a numpy array; a Series gives a Series
    with the same index, named pI_<scale>. A sequence without residues gives NaN, and so does
    a modified chain whose charge never changes sign, with or without exact (velmora-cli
    prints NA for both). A sequence is read as velmora-cli reads the lines of a FASTA
    record: upper-case residue letters count, anything else is skipped (with proforma, the
    notation decides). A text with a FASTA header in it (a line that starts with '>') is
    records, not a sequence: it is refused as bad input is (velmora.table reads FASTA files).

    A scale fitted to peptides (Velmora, IPC2_peptide, or one whose fitted_to is "peptides"
    with a fitted_longest) says little of longer chains: a call that computes such records
    gives one LongRecordsWarning, a UserWarning with velmora-cli's note (how many records,
    and that IPC2_protein is the scale fitted to proteins). The figures stay the same.

    >>> velmora.isoelectric_point("PEPTIDE")
    3.42138671875
    >>> velmora.isoelectric_point(["PEPTIDE", "KRKR"], "Bjellqvist", exact=True)
    array([ 3.91363605, 12.01658978])
    """
    return _apply("pI", sequences, lambda s: "pI_" + _scale_name(s), scale=scale, exact=exact,
                  proforma=proforma, fixed_mods=fixed_mods, threads=threads, errors=errors)


def charge(sequences, ph, scale="EMBOSS", *, proforma=False, fixed_mods=(), threads=1,
           errors="raise"):
    """The net charge of each sequence at pH ph (0 to 14), as velmora-cli --charge-at.

    The parameters and the result's shape are those of isoelectric_point; a Series result is
    named charge_pH<ph>_<scale>. A sequence without residues gives NaN. ph is on the axis of
    the pIs: under a scale with a pH map (Velmora) it is the measured pH p, and the charge is
    the model's at the x with x + c(x) = p, so it is zero at the sequence's pI. Long records
    under a scale fitted to peptides give one LongRecordsWarning, as isoelectric_point.

    >>> velmora.charge("KKKK", 7.0)
    3.9752607243765197
    """
    ph = _ph(ph)
    return _apply("charge", sequences, lambda s: f"charge_pH{ph:g}_{_scale_name(s)}",
                  scale=scale, ph=ph, proforma=proforma, fixed_mods=fixed_mods,
                  threads=threads, errors=errors)


def mass(sequences, *, monoisotopic=False, proforma=False, fixed_mods=(), threads=1,
         errors="raise"):
    """The mass of each sequence in daltons: average (velmora-cli's mass column) or, with
    monoisotopic=True, monoisotopic (its mono_mass column), modifications included.

    The other parameters and the result's shape are those of isoelectric_point; a Series
    result is named mass or mono_mass. A sequence without residues gives NaN.

    >>> velmora.mass("PEPTIDE", monoisotopic=True)
    799.359965
    """
    figure = "mono_mass" if _flag(monoisotopic, "monoisotopic") else "mass"
    return _apply(figure, sequences, lambda s: figure, proforma=proforma,
                  fixed_mods=fixed_mods, threads=threads, errors=errors)


def residues(sequences, *, proforma=False, threads=1, errors="raise"):
    """The residues counted in each sequence: velmora-cli's residues column.

    A str gives an int; many give an int64 numpy array or Series (named residues). With
    errors="nan" a sequence that cannot be read gives NaN, so the result is then float64.

    >>> velmora.residues("PEPT IDE")
    7
    """
    return _apply("residues", sequences, lambda s: "residues", proforma=proforma,
                  threads=threads, errors=errors, counts=True)


def _scale_list(scales):
    if isinstance(scales, (str, Scale)):
        scales = [scales]
    elif not _iterable(scales):
        raise TypeError(f"scales are a name, a velmora.Scale or a list of them, not {scales!r}")
    chosen = []
    for scale in scales:
        if isinstance(scale, str) and scale.lower() == "all":
            chosen.extend(Scale.builtin(name) for name in _core.scale_names())
        elif isinstance(scale, (str, Scale)):
            chosen.append(Scale.builtin(scale) if isinstance(scale, str) else scale)
        else:
            raise TypeError(f"scales are names or velmora.Scale objects, not {scale!r}")
    # A scale given twice is one column, as velmora-cli -s keeps it.
    kept = [chosen[i] for i in _core.kept_scales(chosen)]
    if not kept:
        raise ValueError("scales is empty: give at least one scale")
    return kept


def _charge_list(charge_at):
    if isinstance(charge_at, _numbers.Real):
        charge_at = [charge_at]
    elif not _iterable(charge_at) or isinstance(charge_at, str):
        raise TypeError(f"charge_at is a pH or a list of them, not {charge_at!r}")
    phs = []
    for ph in charge_at:
        ph = _ph(ph, "charge_at")
        same = _core.same_charge_columns(phs, ph)
        if same >= 0:
            raise ValueError(f"charge_at {phs[same]!r} and {ph!r} "
                             + _core.same_charge_columns_reason(ph))
        phs.append(ph)
    return phs


def table(source, scales=("EMBOSS",), *, input="fasta", proforma=False, fixed_mods=(),
          mono=False, exact=False, charge_at=(), threads=0):
    """velmora-cli's table of a file as a pandas DataFrame.

    source     a path (str or os.PathLike) of a FASTA file, plain or gzip, or a list of paths
               read one after another; "-" is standard input
    scales     the scales of the pI columns: names, Scale objects, or "all"
    input      "fasta", or "lines" (one record per line, its first word the sequence and id);
               in any case
    proforma, fixed_mods, mono, exact, charge_at   as velmora-cli's --proforma, --fixed-mod,
               --mono, --exact and --charge-at (a pH or a list of them)
    threads    threads to read and compute on, up to 1024; 0 (the default) for every core

    The columns are exactly those of velmora-cli's TSV for the same options, in its order: id
    (str), residues, skipped (int64; with proforma Int64, NA for a record that is no
    ProForma), mass, then mono_mass, pI_<scale> and charge_pH<ph>_<scale> (float64 at full
    precision, NaN where velmora-cli writes NA). A file that cannot be read raises
    velmora.InputError naming the file and record; a record with NaN figures gives an
    InputWarning with velmora-cli's message. Records longer than a peptide-fitted scale of
    the run saw give one LongRecordsWarning with velmora-cli's note, after those.

    >>> df = velmora.table("proteome.fasta.gz", scales=["EMBOSS", "Bjellqvist"])
    >>> df.columns.tolist()
    ['id', 'residues', 'skipped', 'mass', 'pI_EMBOSS', 'pI_Bjellqvist']
    """
    pandas = _import_pandas()
    if isinstance(source, (str, bytes, _os.PathLike)):
        source = [source]
    elif isinstance(source, _io.IOBase):
        # Iterated, an open file gives its lines, which would be taken for file names.
        raise TypeError("source is a path, not an open file; give the file's name"
                        + (f" ({source.name!r})" if isinstance(getattr(source, "name", None),
                                                          str) else ""))
    elif not _iterable(source):
        raise TypeError(f"source is a path or a list of paths, not {source!r}")
    files = []
    for path in source:
        if not isinstance(path, (str, bytes, _os.PathLike)):
            raise TypeError(f"source is a path or a list of paths, not {path!r}")
        path = _os.fsdecode(path)
        if _looks_like_text(path):
            raise ValueError(f"source is a path, and no file is called {_shown(path)}: FASTA "
                             "text is no path; write it to a file for table(), or give its "
                             "sequences to isoelectric_point() and the other functions")
        if "\0" in path:
            # The reader would stop the name there, at another file.
            raise ValueError(f"the path {path!r} holds a zero byte")
        files.append(_unicode(path, "the path"))
    if not files:
        raise ValueError("source is empty: give a file")
    # In any case, as velmora-cli --input takes it.
    names = _core.input_names()
    if not isinstance(input, str) or input.lower() not in names:
        raise ValueError(f"input is {input!r}, not " + " or ".join(f"'{n}'" for n in names))
    input = input.lower()
    result = _core.table(files, _scale_list(scales), input, _flag(proforma, "proforma"),
                         _fixed(fixed_mods), _flag(mono, "mono"), _flag(exact, "exact"),
                         _charge_list(charge_at), _threads(threads))
    if result["fault"]:
        raise InputError(result["fault"])
    messages = result["messages"]
    for line in messages[:_SHOWN_MESSAGES]:
        _warnings.warn(line, InputWarning, stacklevel=2)
    if len(messages) > _SHOWN_MESSAGES:
        _warnings.warn(f"and {len(messages) - _SHOWN_MESSAGES} more records with NaN figures",
                       InputWarning, stacklevel=2)
    # After the records' messages, as velmora-cli prints its note after the rows.
    _warn_long_records(result["note"])
    data = {}
    for name, column, mask in zip(result["names"], result["columns"], result["masks"]):
        if mask is not None and proforma:
            column = pandas.arrays.IntegerArray(column, mask)
        data[name] = column
    return pandas.DataFrame(data, copy=False)


_SHOWN_MESSAGES = 20


def from_smiles(smiles, scales=("EMBOSS",), *, names=None, mono=False, exact=False,
                charge_at=(), groups=False, group_files=(), threads=1, errors="raise"):
    """Structures (SMILES) as velmora-cli --input smiles gives them, as a pandas DataFrame.

    smiles     a str, or a list, tuple or numpy array of str, one SMILES each
    names      the records' names (a list as long as smiles), else the SMILES name them
    scales     the scales of the pI columns: names, Scale objects, or "all"
    mono, exact, charge_at   as velmora-cli's --mono, --exact and --charge-at
    groups     a column per scale listing the groups found, name and pK, in atom order
    group_files  paths of rule files (velmora-cli --group-file), read in order
    threads    threads to compute on, up to 1024; 0 for every core
    errors     "raise" (a SMILES RDKit refuses raises ValueError naming the element and
               RDKit's reason) or "nan" (its row is NaN, with an InputWarning)

    The columns are velmora-cli's for the same options, in its order: id, atoms (Int64:
    heavy atoms), mass (IUPAC atomic weights), mono_mass, pI_<scale>, charge_pH<ph>_<scale>,
    groups_<scale>. The groups of a peptide's residues take the scale's pKs, so a peptide
    written as SMILES has its sequence's pI; a scale with couplings (Velmora) gives a
    structure its plain model. A structure without an ionisable group, or whose charge keeps
    one sign, has a NaN pI and gives an InputWarning. A group file that cannot be read or has
    a bad line raises velmora.InputError naming the file and line.

    >>> velmora.from_smiles("CC(C)C[C@H](NC(=O)[C@@H](N)CCCCN)C(=O)O")["pI_EMBOSS"][0]
    9.70068359375
    """
    if not _core.has_structures:
        raise ImportError("this velmora was built without RDKit: it reads no structures")
    pandas = _import_pandas()
    texts = [smiles] if isinstance(smiles, str) else smiles
    if not _iterable(texts):
        raise TypeError(f"smiles is a str or a list of them, not {smiles!r}")
    texts = list(texts)
    for i, text in enumerate(texts):
        if not isinstance(text, str):
            raise TypeError(f"element {i} of smiles is no str: {text!r}")
        _unicode(text, f"element {i} of smiles")
    if names is None:
        names = []
    else:
        names = list(names)
        if len(names) != len(texts) or not all(isinstance(n, str) for n in names):
            raise ValueError(f"names is a list of {len(texts)} str, one per SMILES")
        for i, name in enumerate(names):
            _unicode(name, f"element {i} of names")
    if errors not in ("raise", "nan"):
        raise ValueError(f"errors is {errors!r}, not 'raise' or 'nan'")
    if isinstance(group_files, (str, bytes, _os.PathLike)):
        group_files = [group_files]
    files = [_unicode(_os.fsdecode(path), "the path") for path in group_files]
    threads = _threads(threads) or _core.usable_threads(0)
    result = _core.from_smiles(texts, names, _scale_list(scales), _flag(mono, "mono"),
                               _flag(exact, "exact"), _charge_list(charge_at),
                               _flag(groups, "groups"), files, threads)
    if result["fault"]:
        raise InputError(result["fault"])
    for index, reason in result["refused"]:
        message = (f"element {index} of smiles, {_shown(texts[index])}, is not a structure "
                   f"RDKit reads: {reason}")
        if errors == "raise":
            raise ValueError(message)
        _warnings.warn(message + "; its figures are NaN", InputWarning, stacklevel=2)
    for index, note in result["notes"][:_SHOWN_MESSAGES]:
        _warnings.warn(f"element {index} of smiles, {_shown(texts[index])}: {note}",
                       InputWarning, stacklevel=2)
    data = {}
    for name, column in zip(result["names"], result["columns"]):
        if name == "atoms":
            column = pandas.array(column, dtype="Int64")
        elif name == "id" or name.startswith("groups_"):
            column = _np.array(column, dtype=object)
        else:
            column = _np.array(column, dtype=float)
        data[name] = column
    return pandas.DataFrame(data, copy=False)


def _looks_like_text(path):
    # A name may hold a line end or start with '>', so only one that names no file is text.
    return ("\n" in path or path.lstrip().startswith(">")) and not _os.path.lexists(path)


def _shown(text):
    """A user's text in a message: its start, on one line."""
    return repr(text[:40] + "...") if len(text) > 40 else repr(text)


def _import_pandas():
    try:
        import pandas
    except ImportError as e:  # pragma: no cover - a Debian install depends on it
        raise ImportError("velmora.table and velmora.fit need pandas") from e
    return pandas


class FitResult:
    """What velmora.fit found: the same figures as velmora-fit's report on the same rows.

    Made by velmora.fit; its attributes:

    scale          the fitted Scale (pKs rounded as velmora-fit's pK file holds them)
    training_rmse  RMSE of the fitted scale on all rows
    cv_rmse        cross-validated RMSE (each row predicted by a fit that did not see it)
    training, cross_validated   dicts of rmse, mae, max_error and within (share of rows
                   within 0.5 of the measurement)
    scores         DataFrame of each built-in scale's rmse, mae, max_error and within, best
                   first
    predictions    DataFrame with a row per row used (indexed by its position in the input):
                   sequence, measured, pI_<start>, pI_fitted, pI_cv and fold
    start          the built-in scale the fit started from
    noise, penalty, converged   the fit's noise estimate, terminal-offset weight, and whether
                   every fit converged
    shift_penalty  the neighbour shifts' weight (model="electrostatic" with shifts)
    skipped        list of (position, reason) of rows left out (errors="skip")
    """

    @classmethod
    def _of(cls, raw, skipped, pandas):
        result = cls()
        result.scale = raw["scale"]
        result.start = raw["start"]
        result.training = dict(raw["training"])
        result.cross_validated = dict(raw["cross_validated"])
        result.training_rmse = result.training["rmse"]
        result.cv_rmse = result.cross_validated["rmse"]
        result.noise = raw["noise"]
        result.penalty = raw["penalty"]
        result.shift_penalty = raw["shift_penalty"]
        result.converged = raw["converged"]
        result.skipped = [tuple(row) for row in skipped]
        result.scores = pandas.DataFrame(
            [{k: row[k] for k in ("name", "rmse", "mae", "max_error", "within")}
             for row in raw["scores"]])
        result.predictions = pandas.DataFrame(
            {
                "sequence": raw["sequences"],
                "measured": raw["measured"],
                "pI_" + result.start: raw["start_predictions"],
                "pI_fitted": raw["training_predictions"],
                "pI_cv": raw["cv_predictions"],
                "fold": _np.asarray(raw["fold"], dtype=_np.int64),
            },
            index=pandas.Index(raw["rows"], name="row"))
        return result

    def __repr__(self):
        # One made by hand, not by velmora.fit, has none of the attributes.
        try:
            return (f"<FitResult {self.scale.name!r} from {self.start}: training RMSE "
                    f"{self.training_rmse:.4f}, cross-validated RMSE {self.cv_rmse:.4f}, "
                    f"{len(self.predictions)} rows>")
        except (AttributeError, TypeError, ValueError):
            return "<FitResult, not made by velmora.fit>"


def fit(sequences, measured, *, model="terminal", loss="huber", folds=5, seed=1, proforma=False,
        fixed_mods=(), name="fitted", errors="raise", map=True, shifts=True):
    """A pK scale calibrated to measured isoelectric points, as velmora-fit does it.

    sequences  the peptides: one-letter sequences of upper-case residue letters, or ProForma
               with proforma=True (list, tuple, numpy array or Series of str)
    measured   their measured pIs, 0 to 14, as many
    model      "terminal" (the nine group pKs plus per-residue terminal pKs), "nine", or
               "electrostatic" (the terminal model's pKs, each group's pH shifted by the
               charges of the groups up to 8 residues away, and a map of the lab's pH scale),
               in any case (as loss)
    loss       "huber" or "squared"
    folds      cross-validation folds, 2 to 1000; seed draws the rows' folds
    fixed_mods with proforma, modifications on every residue of a kind ("Carbamidomethyl@C")
    name       the fitted scale's name
    errors     "raise": a row that cannot be used raises ValueError naming it; "skip": it is
               left out with a warning, as velmora-fit skips it
    map        with model="electrostatic", False fits no pH-scale map (velmora-fit --no-map):
               for measurements on another pH scale than the one to be predicted
    shifts     with model="electrostatic", False fits no neighbour shifts (velmora-fit
               --no-shifts): every group's pK is its group's, whatever the residues beside it

    Returns a FitResult; its figures are velmora-fit's on a table of the same rows.

    >>> result = velmora.fit(peptides, measured_pis, model="nine")
    >>> result.cv_rmse, result.scale.pks["lys"]
    """
    if not _core.has_fit:
        raise NotImplementedError("this build of velmora has no fit (it was built without "
                                  "Ceres Solver)")
    if errors not in ("raise", "skip"):
        raise ValueError(f"errors is {errors!r}, not 'raise' or 'skip'")
    pandas = _import_pandas()
    labels = None
    if isinstance(sequences, str):
        raise TypeError("sequences are many str (a fit needs many rows), not one str")
    if _is_series(sequences):
        labels = sequences.index
        if _is_series(measured) and not measured.index.equals(labels):
            # Taken by position, a sorted or filtered Series would pair other rows.
            raise ValueError("measured's index is not that of sequences; align them first "
                             "(measured.reindex(sequences.index))")
        sequences = sequences.to_numpy(dtype=object)
    if isinstance(sequences, _np.ma.MaskedArray):
        # A masked element is a missing one, whatever its data holds.
        sequences = _np.where(_np.ma.getmaskarray(sequences), None,
                              _np.asarray(sequences.data, dtype=object))
    sequences = list(_many_texts(sequences, "sequences"))
    if isinstance(measured, str) or not _iterable(measured):
        raise TypeError(f"measured are numbers, one per sequence, not {measured!r}")
    # A missing measurement (pandas' NA too) is NaN: a row that errors="skip" leaves out.
    if _is_series(measured):
        measured = measured.to_numpy(dtype=_np.float64, na_value=_np.nan)
    elif isinstance(measured, _np.ma.MaskedArray):
        measured = _np.ma.filled(measured.astype(_np.float64), _np.nan)
    elif not isinstance(measured, _np.ndarray):
        measured = [_np.nan if x is None or x is pandas.NA else x for x in measured]
    try:
        measured = _np.asarray(measured, dtype=_np.float64).reshape(-1)
    except (TypeError, ValueError) as e:
        raise TypeError(f"measured are numbers, one per sequence: {e}") from None
    if (isinstance(seed, bool) or not isinstance(seed, _numbers.Integral) or
            not 0 <= seed < 2**64):
        raise ValueError(f"seed is {seed!r}, not a whole number from 0 to 2**64 - 1")
    if (isinstance(folds, bool) or not isinstance(folds, _numbers.Integral) or
            not 2 <= folds <= 1000):
        raise ValueError(f"folds is {folds!r}, not 2 to 1000")
    if not isinstance(name, str):
        raise TypeError(f"name is a str, not {name!r}")
    # In any case, as velmora-fit's --model and --loss take them.
    model = model.lower() if isinstance(model, str) else model
    loss = loss.lower() if isinstance(loss, str) else loss
    if not isinstance(model, str) or not isinstance(loss, str):
        raise TypeError(f"model and loss are names, not {model!r} and {loss!r}")
    raw, skipped = _core.fit(sequences, measured.tolist(), model, loss, int(folds), int(seed),
                             _flag(proforma, "proforma"), _fixed(fixed_mods),
                             _unicode(name, "name"), errors == "skip", _flag(map, "map"),
                             _flag(shifts, "shifts"))
    if raw is None:
        position, reason = skipped[0]
        where = f"row {position}" + (f" (index {labels[position]!r})" if labels is not None
                                     else "")
        more = f" ({len(skipped) - 1} more rows cannot be used)" if len(skipped) > 1 else ""
        raise ValueError(f"{where}: {reason}{more}; errors='skip' leaves such rows out")
    for position, reason in skipped[:_SHOWN_MESSAGES]:
        _warnings.warn(f"row {position} skipped: {reason}", InputWarning, stacklevel=2)
    if len(skipped) > _SHOWN_MESSAGES:
        _warnings.warn(f"and {len(skipped) - _SHOWN_MESSAGES} more rows skipped (the result's "
                       "skipped lists them all)", InputWarning, stacklevel=2)
    result = FitResult._of(raw, skipped, pandas)
    if labels is not None:
        result.predictions.index = labels[result.predictions.index.to_numpy()]
    return result
