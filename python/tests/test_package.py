# SPDX-License-Identifier: Apache-2.0
"""The package as a user meets it: its version, its help, and a stub that says what it has."""

import ast
import inspect
import pathlib
import pydoc
import subprocess
import sys

import velmora
from conftest import program


def test_the_version_is_velmora_clis():
    done = subprocess.run([program("VELMORA_CLI"), "--version"], capture_output=True, text=True,
                          check=True)
    assert done.stdout.splitlines()[0] == f"velmora-cli (Velmora) {velmora.__version__}"


def stub_functions():
    stub = pathlib.Path(velmora.__file__).with_name("__init__.pyi")
    tree = ast.parse(stub.read_text())
    functions = {}
    for node in tree.body:
        if isinstance(node, ast.FunctionDef):
            arguments = node.args
            functions[node.name] = ([a.arg for a in arguments.posonlyargs + arguments.args],
                                    [a.arg for a in arguments.kwonlyargs])
        elif isinstance(node, ast.ClassDef):
            functions[node.name] = None
    return functions


def test_the_stub_has_every_public_name_with_its_parameters():
    stub = stub_functions()
    assert set(velmora.__all__) <= set(stub)
    for name in velmora.__all__:
        thing = getattr(velmora, name)
        if inspect.isclass(thing):
            assert stub[name] is None, name
            continue
        parameters = inspect.signature(thing).parameters.values()
        positional = [p.name for p in parameters if p.kind == p.POSITIONAL_OR_KEYWORD]
        keywords = [p.name for p in parameters if p.kind == p.KEYWORD_ONLY]
        assert stub[name] == (positional, keywords), name


def test_help_shows_each_function_with_its_parameters_and_an_example():
    for name in velmora.__all__:
        thing = getattr(velmora, name)
        text = pydoc.render_doc(thing, renderer=pydoc.plaintext)
        assert thing.__doc__ and len(thing.__doc__) > 60, name
        if inspect.isfunction(thing):
            for parameter in inspect.signature(thing).parameters:
                assert parameter in text, (name, parameter)
    for name in ("isoelectric_point", "table", "scales", "mass", "charge", "residues"):
        assert ">>> " in getattr(velmora, name).__doc__, name
    assert ">>> " in velmora.Scale.__doc__ and ">>> " in velmora.Scale.from_pks.__doc__


def test_a_fresh_interpreter_imports_the_package_alone():
    # No pandas until a function needs it: a plain list of peptides costs no pandas import.
    code = ("import sys, velmora; velmora.isoelectric_point(['PEPTIDE']); "
            "print('pandas' in sys.modules, velmora.__file__)")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                          check=True)
    loaded, path = done.stdout.split()
    assert loaded == "False" and path == velmora.__file__
