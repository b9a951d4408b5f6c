#!/usr/bin/env python3
"""Checks that the author's guide shows its code samples as they are built.

Every C++ or CMake block of the guide follows a line
    <!-- sample: PATH -->
naming a file of the source tree (relative to the root), and holds that
file's text exactly. docs/samples/CMakeLists.txt builds the samples, so what
the guide shows is what compiles.

Usage: check_guide_samples.py <source root>
"""
import pathlib
import re
import sys

GUIDE = "docs/plugin-guide.md"
MARKER = re.compile(r"^<!-- sample: (\S+) -->$")
FENCE = re.compile(r"^```(\S*)$")
CHECKED_LANGUAGES = {"cpp", "cmake"}


def blocks(lines):
    """Yields (line number, language, text, sample path or None) per fenced block."""
    sample = None
    at = 0
    while at < len(lines):
        marker = MARKER.match(lines[at])
        fence = FENCE.match(lines[at])
        if marker:
            sample = marker.group(1)
        elif fence:
            start = at
            at += 1
            body = []
            while at < len(lines) and lines[at] != "```":
                body.append(lines[at])
                at += 1
            yield start + 1, fence.group(1), "".join(line + "\n" for line in body), sample
            sample = None
        elif lines[at].strip():
            sample = None  # a marker names the block right after it
        at += 1


def main():
    root = pathlib.Path(sys.argv[1])
    lines = (root / GUIDE).read_text(encoding="utf-8").split("\n")
    problems = []
    shown = 0
    for line, language, text, sample in blocks(lines):
        if sample is None:
            if language in CHECKED_LANGUAGES:
                problems.append(f"{GUIDE}:{line}: a {language} block without a sample file")
            continue
        path = root / sample
        if not path.is_file():
            problems.append(f"{GUIDE}:{line}: no sample file {sample}")
            continue
        if path.read_text(encoding="utf-8") != text:
            problems.append(f"{GUIDE}:{line}: the block differs from {sample}")
        shown += 1
    for problem in problems:
        print("FAIL:", problem, file=sys.stderr)
    if not problems:
        print(f"the guide shows {shown} samples, each as built")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
