# SPDX-License-Identifier: Apache-2.0
"""Ctrl+C during a long call: KeyboardInterrupt soon after, not once all the work is done; the
threads are gone, the call warns of nothing (its long records) and the next call gives the same
figures."""

import os
import signal
import subprocess
import sys

import pytest

# The child times the whole call, then makes it again and is sent SIGINT a moment into it.
CHILD = r"""
import os, random, sys, time, warnings
import velmora
kind, threads = sys.argv[1], int(sys.argv[2])
rng = random.Random(1)
def peptides(n, low, high):
    return ["".join(rng.choice("ACDEFGHIKLMNPQRSTVWY") for _ in range(rng.randint(low, high)))
            for _ in range(n)]
if kind == "table":
    path = sys.argv[3]
    with open(path, "w") as f:
        for i, p in enumerate(peptides(20000, 80, 120)):
            f.write(f">r{i}\n{p}\n")
    work = lambda: velmora.table([path] * 12, scales="Velmora", threads=threads)
    check = lambda: velmora.table(path, scales="Velmora", threads=threads)["pI_Velmora"].sum()
elif kind == "fit":
    rows = peptides(2000, 8, 30)
    measured = velmora.isoelectric_point(rows, "Bjellqvist")
    work = lambda: velmora.fit(rows, measured, model="electrostatic")
    check = lambda: velmora.fit(rows[:100], measured[:100], model="nine").cv_rmse
elif kind == "long":
    # Few texts, each long: the call spends its time inside one chunk.
    pieces = peptides(50, 200, 200)
    texts = ["".join(rng.choice(pieces) for _ in range(40)) for _ in range(4000)]
    work = lambda: velmora.isoelectric_point(texts, "Velmora", threads=threads)
    check = lambda: velmora.isoelectric_point(texts[:20], "Velmora", threads=threads).sum()
else:
    texts = peptides(1000, 80, 120) * 400
    work = lambda: velmora.isoelectric_point(texts, "Velmora", threads=threads)
    check = lambda: velmora.isoelectric_point(texts[:5000], "Velmora", threads=threads).sum()
before = check()
tasks = len(os.listdir("/proc/self/task"))
start = time.monotonic()
work()
whole = time.monotonic() - start
print("go", whole, flush=True)
start = time.monotonic()
seen = []
try:
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        work()
    print("not interrupted", flush=True)
except KeyboardInterrupt:
    print(time.monotonic() - start, whole, len(os.listdir("/proc/self/task")) == tasks,
          check() == before, [str(w.message) for w in seen] == [], flush=True)
"""

CASES = {"compute": ["1"], "compute on threads": ["4"], "long texts": ["1"], "table": ["2"],
         "fit": ["0"]}


@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_ctrl_c_ends_the_call_soon(case, tmp_path):
    kind = case.split()[0]
    child = subprocess.Popen([sys.executable, "-c", CHILD, kind, *CASES[case],
                              str(tmp_path / "in.fasta")],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        go = child.stdout.readline().split()
        assert go[:1] == ["go"], child.stderr.read()
        # A moment into the call, as a user would press it: a tenth of what the whole call took,
        # so that a loaded machine, where the call is slow, is not a failure.
        try:
            child.wait(timeout=min(0.3, float(go[1]) / 10))
        except subprocess.TimeoutExpired:
            pass
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=120)
    finally:
        child.kill()
    fields = out.split()
    assert len(fields) == 5, out + err
    taken, whole = float(fields[0]), float(fields[1])
    # Today's measure of the same call on the same machine, so that a loaded one fails no test.
    assert taken < 0.5 * whole, (taken, whole)
    assert fields[2:] == ["True", "True", "True"], ("threads left behind, other figures "
                                                    "afterwards, or a warning of the interrupted "
                                                    "call")
