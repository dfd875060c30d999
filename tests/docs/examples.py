#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Runs the examples of the README and docs/ as written, in a folder of small generated files.

A fenced block whose info string is "sh example", "console example", "python example",
"pycon example" or "r example" is an example; the Nth of a file is its case N:
  sh       a script, run by bash -euo pipefail; it must exit 0.
  console  "$ command" lines (a line ending in a backslash goes on in the next), each followed by
           its output as shown, standard error included; the output must begin with those lines,
           and be exactly them unless the last shown line is "...".
  python   a script, run by the interpreter the package is built for; it must exit 0.
  pycon    ">>> " lines and their results, checked by doctest.
  r        a script, run by Rscript with the R package the build installed; it must exit 0.
Every example starts in a fresh folder holding what --files writes. "needs=PART" after "example"
says it runs only in a build with that optional part (structure: SMILES through RDKit); the
runner skips it where --without PART says the build lacks it.

  examples.py --files DIR                        writes the example files into DIR
  examples.py --count FILE                       prints how many examples FILE has
  examples.py --run FILE N --bin DIR... [--python PY --pythonpath DIR]
              [--rscript RSCRIPT --rlibs DIR] [--without PART]...
  examples.py --unmarked FILE...                 fails on a shell block that runs a program
                                                 of ours without being an example
  examples.py --packages README SETUP            fails on a Debian package the setup script
                                                 installs that the README's table does not name
"""

import argparse
import gzip
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
BENCH = os.path.join(ROOT, "bench", "cli")

FENCE = re.compile(r"^(\s*)```(?!`)\s*([^`\s]*)(.*)$")
KINDS = ("sh", "console", "python", "pycon", "r")
# Our programs, as a command line starts them.
OURS = re.compile(r"(?:^\s*(?:\$\s+)?|[|;&(]\s*)(velmora-cli|velmora-fit)\b")


def blocks(path):
    """(kind, info words, first line number, lines) of each fenced block, indentation removed."""
    found = []
    with open(path, encoding="utf-8") as handle:
        lines = handle.read().split("\n")
    at = 0
    while at < len(lines):
        match = FENCE.match(lines[at])
        if not match:
            at += 1
            continue
        indent, kind, rest = match.group(1), match.group(2), match.group(3).split()
        start = at + 1
        body = []
        at += 1
        while at < len(lines) and not re.match(r"^\s*```\s*$", lines[at]):
            line = lines[at]
            body.append(line[len(indent):] if line.startswith(indent) else line.lstrip())
            at += 1
        if at == len(lines):
            raise SystemExit("%s:%d: a fenced block that never ends" % (path, start))
        found.append((kind, rest, start, body))
        at += 1
    return found


def examples(path):
    return [b for b in blocks(path) if b[0] in KINDS and b[1][:1] == ["example"]]


def generate(script, arguments, target):
    with open(target, "wb") as out:
        subprocess.run([sys.executable, os.path.join(BENCH, script)] + arguments, stdout=out,
                       stderr=subprocess.DEVNULL, check=True)


def write_files(folder):
    """The files the examples name: small, generated, the same bytes every time."""
    proteome = os.path.join(folder, "proteome.fasta")
    subprocess.run([sys.executable, os.path.join(BENCH, "make_proteome.py"), "--records", "40",
                    "--seed", "1", "--output", proteome], check=True)
    with open(proteome, "rb") as inp, open(proteome + ".gz", "wb") as raw:
        with gzip.GzipFile(fileobj=raw, mode="wb", mtime=0) as out:
            out.write(inp.read())
    generate("make_peptides.py", ["300", "--seed", "1"], os.path.join(folder, "peptides.txt"))
    generate("make_measurements.py", ["300"], os.path.join(folder, "measured.tsv"))


# An example that hangs fails here, its whole process group ended, before CTest's limit would
# leave its children running.
LIMIT = 90


def limited(argv, **options):
    """subprocess.run in a session of its own, every process of it killed past LIMIT seconds."""
    with subprocess.Popen(argv, start_new_session=True, **options) as process:
        try:
            out, _ = process.communicate(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.communicate()
            print("%s: still running after %d s, stopped" % (" ".join(argv)[:200], LIMIT))
            return subprocess.CompletedProcess(argv, -signal.SIGKILL, b"", None)
        return subprocess.CompletedProcess(argv, process.returncode, out, None)


def console_steps(body):
    """(command, shown output lines) of each "$ " line of a console block."""
    steps = []
    at = 0
    while at < len(body):
        line = body[at]
        if not line.startswith("$ "):
            if line.strip():
                raise SystemExit("console example: output before any command: %r" % line)
            at += 1
            continue
        command = line[2:]
        while command.endswith("\\") and at + 1 < len(body):
            at += 1
            command = command[:-1] + "\n" + body[at]
        at += 1
        shown = []
        while at < len(body) and not body[at].startswith("$ "):
            shown.append(body[at])
            at += 1
        while shown and not shown[-1].strip():
            shown.pop()
        steps.append((command, shown))
    return steps


def run_console(body, env, folder):
    failed = False
    for command, shown in console_steps(body):
        result = limited(["bash", "-c", command], cwd=folder, env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT)
        output = result.stdout.decode("utf-8", "replace").split("\n")
        if output and output[-1] == "":
            output.pop()
        prefix = bool(shown) and shown[-1] == "..."
        wanted = shown[:-1] if prefix else shown
        got = output[:len(wanted)] if prefix else output
        if result.returncode != 0:
            print("$ %s\nexit status %d; its output:\n%s" % (command, result.returncode,
                                                            "\n".join(output)))
            failed = True
        elif [line.rstrip() for line in got] != [line.rstrip() for line in wanted]:
            print("$ %s\nshown:\n%s\ngot:\n%s" % (command, "\n".join(wanted),
                                               "\n".join(output[:len(wanted) + 5])))
            failed = True
    return not failed


def run_pycon(body, env, folder):
    script = ("import doctest, sys\n"
              "test = doctest.DocTestParser().get_doctest(sys.stdin.read(), {}, 'example', None, 0)\n"
              "runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)\n"
              "runner.run(test)\n"
              "sys.exit(1 if runner.failures or not test.examples else 0)\n")
    text = os.path.join(folder, "example.txt")
    with open(text, "w", encoding="utf-8") as out:
        out.write("\n".join(body) + "\n")
    with open(text, "rb") as stdin:
        result = limited([env["VELMORA_EXAMPLE_PYTHON"], "-c", script], stdin=stdin, cwd=folder,
                         env=env)
    return result.returncode == 0


def run(path, number, bins, python, pythonpath, without, rscript=None, rlibs=None):
    found = examples(path)
    if not 1 <= number <= len(found):
        raise SystemExit("%s has %d examples, no example %d" % (path, len(found), number))
    kind, words, start, body = found[number - 1]
    print("%s:%d: %s example" % (os.path.relpath(path, ROOT), start, kind))
    needs = [w.split("=", 1)[1] for w in words[1:] if w.startswith("needs=")]
    lacking = [part for part in needs if part in without]
    if lacking:
        print("this build has no %s" % ", ".join(lacking))
        return 77
    env = dict(os.environ)
    env["PATH"] = os.pathsep.join([os.path.abspath(b) for b in bins] + [env.get("PATH", "")])
    env["LC_ALL"] = "C.UTF-8"
    if python:
        env["VELMORA_EXAMPLE_PYTHON"] = python
        env["PYTHONPATH"] = os.path.abspath(pythonpath)
        env["PYTHONDONTWRITEBYTECODE"] = "1"
    elif kind in ("python", "pycon"):
        print("no Python package in this build")
        return 77
    if rscript:
        env["R_LIBS"] = os.path.abspath(rlibs)
    elif kind == "r":
        print("no R package in this build")
        return 77
    folder = tempfile.mkdtemp(prefix="velmora-example.")
    try:
        write_files(folder)
        if kind == "sh":
            ok = limited(["bash", "-euo", "pipefail", "-c", "\n".join(body)], cwd=folder,
                         env=env).returncode == 0
        elif kind == "console":
            ok = run_console(body, env, folder)
        elif kind == "r":
            with open(os.path.join(folder, "example.R"), "w", encoding="utf-8") as out:
                out.write("\n".join(body) + "\n")
            ok = limited([rscript, "example.R"], cwd=folder, env=env).returncode == 0
        elif kind == "python":
            # A file, not -c: worker processes that Dask or multiprocessing spawn import it.
            with open(os.path.join(folder, "example.py"), "w", encoding="utf-8") as out:
                out.write("\n".join(body) + "\n")
            ok = limited([python, "example.py"], cwd=folder, env=env).returncode == 0
        else:
            ok = run_pycon(body, env, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return 0 if ok else 1


def unmarked(paths):
    bad = 0
    for path in paths:
        for kind, rest, start, body in blocks(path):
            if kind not in ("sh", "console", "bash", "shell", "") or rest[:1] == ["example"]:
                continue
            for line in body:
                found = OURS.search(line.split("#", 1)[0])
                if found:
                    print("%s:%d: a shell block runs %s but is not marked as an example"
                          % (os.path.relpath(path, ROOT), start, found.group(1)))
                    bad += 1
                    break
    return 1 if bad else 0


def setup_packages(setup):
    """Every package the setup script may install: its lists, and those it names one by one."""
    script = ('source "$1"; for list in $(compgen -A variable | grep "^velmora_.*packages$"); do '
              'eval "printf \'%s\\n\' \"\\${$list[@]}\""; done; '
              'declare -f | sed -n "s/^ *velmora_install_missing \\([a-z0-9][^\\$]*\\)$/\\1/p"')
    listed = subprocess.run(["bash", "-c", script, "bash", setup], stdout=subprocess.PIPE,
                            check=True, text=True).stdout.split()
    # And those the other tools name one by one.
    tools = os.path.dirname(os.path.abspath(setup))
    for name in os.listdir(tools):
        with open(os.path.join(tools, name), encoding="utf-8", errors="replace") as handle:
            for words in re.findall(r"^\s*velmora_install_missing ([a-z0-9][^$\n]*)$",
                                    handle.read(), re.M):
                listed += words.split()
    return sorted(set(word.rstrip(";") for word in listed))


def table_packages(readme):
    """The backticked names in the first column of the README's table of Debian packages."""
    with open(readme, encoding="utf-8") as handle:
        text = handle.read()
    at = text.find("## Debian packages")
    if at < 0:
        raise SystemExit("%s has no section '## Debian packages'" % readme)
    section = text[at:text.find("\n## ", at + 1)]
    names = set()
    for line in section.split("\n"):
        if line.startswith("|"):
            names.update(re.findall(r"`([a-z0-9][a-z0-9.+-]*)`", line.split("|")[1]))
    return names


def packages(readme, setup):
    missing = [p for p in setup_packages(setup) if p not in table_packages(readme)]
    for name in missing:
        print("%s: the package table does not name %s, which %s installs"
              % (os.path.relpath(readme, ROOT), name, os.path.relpath(setup, ROOT)))
    return 1 if missing else 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--files", metavar="DIR")
    parser.add_argument("--count", metavar="FILE")
    parser.add_argument("--run", nargs=2, metavar=("FILE", "N"))
    parser.add_argument("--bin", action="append", default=[], metavar="DIR")
    parser.add_argument("--python", metavar="PY")
    parser.add_argument("--pythonpath", metavar="DIR")
    parser.add_argument("--rscript", metavar="RSCRIPT")
    parser.add_argument("--rlibs", metavar="DIR")
    parser.add_argument("--without", action="append", default=[], metavar="PART")
    parser.add_argument("--unmarked", nargs="+", metavar="FILE")
    parser.add_argument("--packages", nargs=2, metavar=("README", "SETUP"))
    args = parser.parse_args(argv)
    if args.files:
        os.makedirs(args.files, exist_ok=True)
        write_files(args.files)
        return 0
    if args.count:
        print(len(examples(args.count)))
        return 0
    if args.run:
        return run(args.run[0], int(args.run[1]), args.bin, args.python, args.pythonpath,
                   args.without, args.rscript, args.rlibs)
    if args.unmarked:
        return unmarked(args.unmarked)
    if args.packages:
        return packages(*args.packages)
    parser.error("give --files, --count, --run, --unmarked or --packages")


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
