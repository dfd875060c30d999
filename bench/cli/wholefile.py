# SPDX-License-Identifier: Apache-2.0
"""A report file written whole or not at all, for the bench scripts beside it."""

import os
import sys
import tempfile


def write_whole(path, text, prefix):
    """Replaces path with text only once all of it is written: a run that fails leaves the old
    file as it was."""
    target = os.path.abspath(path)
    fd, part = tempfile.mkstemp(dir=os.path.dirname(target), prefix=prefix)
    with os.fdopen(fd, "w", encoding="utf-8") as out:
        out.write(text)
    os.chmod(part, 0o644)
    os.replace(part, target)
    sys.stderr.write("Wrote %s\n" % path)
