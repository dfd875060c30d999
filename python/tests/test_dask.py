# SPDX-License-Identifier: Apache-2.0
"""The functions inside Dask, on a cluster of worker processes: the same figures as in-process."""

import warnings

import pandas as pd
import pytest

import velmora
from conftest import generated_sequences, modified_sequences

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster:
        with distributed.Client(cluster) as client:
            yield client


def test_map_partitions_on_worker_processes(client):
    sequences = generated_sequences(21, count=2000)
    frame = pd.DataFrame({"sequence": sequences}, index=range(1000, 3000))
    parts = dd.from_pandas(frame, npartitions=7)
    pks = velmora.Scale.builtin("Bjellqvist").pks
    pks["his"] = 6.1
    own = velmora.Scale.from_pks("Own", pks)

    for scale in ("Bjellqvist", own):
        got = parts["sequence"].map_partitions(velmora.isoelectric_point, scale=scale,
                                               meta=("pI", "f8")).compute()
        expected = velmora.isoelectric_point(frame["sequence"], scale)
        assert got.index.equals(frame.index)
        assert got.to_numpy().tobytes() == expected.to_numpy().tobytes()

    masses = parts["sequence"].map_partitions(velmora.mass, monoisotopic=True,
                                              meta=("mono_mass", "f8")).compute()
    assert (masses.to_numpy().tobytes() ==
            velmora.mass(sequences, monoisotopic=True).tobytes())
    # The work ran in the workers, not here.
    assert len(client.run(lambda: __import__("os").getpid())) == 2


def test_proforma_faults_travel_back_from_a_worker(client):
    frame = pd.DataFrame({"sequence": modified_sequences(22, count=50) + ["PEP[Nonsense]K"]})
    parts = dd.from_pandas(frame, npartitions=3)
    with pytest.raises(ValueError, match=r"index 50.*Nonsense"):
        parts["sequence"].map_partitions(velmora.isoelectric_point, proforma=True,
                                         meta=("pI", "f8")).compute()


def test_each_partition_is_a_call_and_their_notes_add_up():
    # Each partition's call warns of its own long records (where it runs: here, in-process);
    # one note for the whole frame would hold every partition back until the last is done.
    sequences = generated_sequences(23, count=700)
    parts = dd.from_pandas(pd.DataFrame({"sequence": sequences}), npartitions=5)
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        parts["sequence"].map_partitions(velmora.isoelectric_point, scale="Velmora",
                                         meta=("pI", "f8")).compute(scheduler="sync")
        velmora.isoelectric_point(sequences, "Velmora")
    counts = [int(str(w.message).split()[0]) for w in seen
              if issubclass(w.category, velmora.LongRecordsWarning)]
    assert len(counts) == parts.npartitions + 1 and sum(counts[:-1]) == counts[-1] > 0
