# SPDX-License-Identifier: Apache-2.0
# Types of the velmora package, for checkers and editors.

import os
from typing import Iterable, Literal, Mapping, Optional, Sequence, Union, overload

import numpy as np
import numpy.typing as npt
import pandas as pd

__version__: str
__all__: list[str]

class InputError(ValueError): ...
class InputWarning(UserWarning): ...
class LongRecordsWarning(UserWarning): ...

class Scale:
    @staticmethod
    def builtin(name: str) -> Scale: ...
    @staticmethod
    def from_file(path: Union[str, bytes, os.PathLike[str]]) -> Scale: ...
    @staticmethod
    def from_text(text: str, source: str = ...) -> Scale: ...
    @staticmethod
    def from_pks(name: str, pks: Mapping[str, float]) -> Scale: ...
    @property
    def name(self) -> str: ...
    @property
    def pks(self) -> dict[str, float]: ...
    @property
    def is_builtin(self) -> bool: ...
    @property
    def fitted_to(self) -> Literal["peptides", "proteins", "published table", "not stated"]: ...
    @property
    def fitted_longest(self) -> Optional[int]: ...
    @property
    def fitted_median(self) -> Optional[int]: ...
    def to_text(self) -> str: ...
    def __eq__(self, other: object) -> bool: ...
    def __hash__(self) -> int: ...

ScaleLike = Union[str, Scale]
Texts = Union[Sequence[str], npt.NDArray[np.str_], npt.NDArray[np.object_], Iterable[str]]
Errors = Literal["raise", "nan"]

def scales() -> list[str]: ...
def modifications() -> str: ...
@overload
def isoelectric_point(sequences: str, scale: ScaleLike = ..., *, exact: bool = ...,
                      proforma: bool = ..., fixed_mods: Iterable[str] = ..., threads: int = ...,
                      errors: Errors = ...) -> float: ...
@overload
def isoelectric_point(sequences: pd.Series, scale: ScaleLike = ..., *, exact: bool = ...,
                      proforma: bool = ..., fixed_mods: Iterable[str] = ..., threads: int = ...,
                      errors: Errors = ...) -> pd.Series: ...
@overload
def isoelectric_point(sequences: Texts, scale: ScaleLike = ..., *, exact: bool = ...,
                      proforma: bool = ..., fixed_mods: Iterable[str] = ..., threads: int = ...,
                      errors: Errors = ...) -> npt.NDArray[np.float64]: ...
@overload
def charge(sequences: str, ph: float, scale: ScaleLike = ..., *, proforma: bool = ...,
           fixed_mods: Iterable[str] = ..., threads: int = ..., errors: Errors = ...) -> float: ...
@overload
def charge(sequences: pd.Series, ph: float, scale: ScaleLike = ..., *, proforma: bool = ...,
           fixed_mods: Iterable[str] = ..., threads: int = ...,
           errors: Errors = ...) -> pd.Series: ...
@overload
def charge(sequences: Texts, ph: float, scale: ScaleLike = ..., *, proforma: bool = ...,
           fixed_mods: Iterable[str] = ..., threads: int = ...,
           errors: Errors = ...) -> npt.NDArray[np.float64]: ...
@overload
def mass(sequences: str, *, monoisotopic: bool = ..., proforma: bool = ...,
         fixed_mods: Iterable[str] = ..., threads: int = ..., errors: Errors = ...) -> float: ...
@overload
def mass(sequences: pd.Series, *, monoisotopic: bool = ..., proforma: bool = ...,
         fixed_mods: Iterable[str] = ..., threads: int = ...,
         errors: Errors = ...) -> pd.Series: ...
@overload
def mass(sequences: Texts, *, monoisotopic: bool = ..., proforma: bool = ...,
         fixed_mods: Iterable[str] = ..., threads: int = ...,
         errors: Errors = ...) -> npt.NDArray[np.float64]: ...
@overload
def residues(sequences: str, *, proforma: bool = ..., threads: int = ...,
             errors: Errors = ...) -> Union[int, float]: ...
@overload
def residues(sequences: pd.Series, *, proforma: bool = ..., threads: int = ...,
             errors: Errors = ...) -> pd.Series: ...
@overload
def residues(sequences: Texts, *, proforma: bool = ..., threads: int = ...,
             errors: Errors = ...) -> npt.NDArray[np.int64]: ...

Path = Union[str, bytes, os.PathLike[str]]

def table(source: Union[Path, Sequence[Path]], scales: Union[ScaleLike, Sequence[ScaleLike]] = ...,
          *, input: Literal["fasta", "lines"] = ..., proforma: bool = ...,
          fixed_mods: Iterable[str] = ..., mono: bool = ..., exact: bool = ...,
          charge_at: Union[float, Sequence[float]] = ..., threads: int = ...) -> pd.DataFrame: ...

def from_smiles(smiles: Union[str, Sequence[str], npt.NDArray[np.str_]],
                scales: Union[ScaleLike, Sequence[ScaleLike]] = ..., *,
                names: Optional[Sequence[str]] = ..., mono: bool = ..., exact: bool = ...,
                charge_at: Union[float, Sequence[float]] = ..., groups: bool = ...,
                group_files: Union[Path, Sequence[Path]] = ..., threads: int = ...,
                errors: Errors = ...) -> pd.DataFrame: ...

class FitResult:
    scale: Scale
    start: str
    training: dict[str, float]
    cross_validated: dict[str, float]
    training_rmse: float
    cv_rmse: float
    noise: float
    penalty: float
    shift_penalty: float
    converged: bool
    skipped: list[tuple[int, str]]
    scores: pd.DataFrame
    predictions: pd.DataFrame

def fit(sequences: Union[Texts, pd.Series], measured: Union[Sequence[float], npt.ArrayLike], *,
        model: Literal["terminal", "nine", "electrostatic"] = ...,
        loss: Literal["huber", "squared"] = ..., folds: int = ..., seed: int = ...,
        proforma: bool = ..., fixed_mods: Iterable[str] = ..., name: str = ...,
        errors: Literal["raise", "skip"] = ..., map: bool = ...,
        shifts: bool = ...) -> FitResult: ...
