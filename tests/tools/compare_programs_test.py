#!/usr/bin/env python3
"""tools/compare-programs finds what a planted change does, and nothing when there is none.

    compare_programs_test.py TESSOIR_EXE
"""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOOL = Path(__file__).resolve().parents[2] / "tools" / "compare-programs"
PROGRAM = ""  # from the command line

# Wrappers around the real program, each changing one thing after (or instead of) it; "$0" is
# kept as the program's name, so the usage text names the wrapper as it would name itself.
PLANTED = (
    ("one byte of a file", 'if [ -f master.pal ]; then printf "\\125" | dd of=master.pal bs=1 seek=3 '
                           'conv=notrunc status=none; fi',
     "mode -m / 256$", ["| master.pal", "first difference at byte 3 (0x3)"]),
    ("a line of standard error", None, "error missing file$",
     ["| stderr", "-***ERROR: file not found", "+***ERROR: gone.bmp: file not found"]),
    ("the exit status", 'if [ $rc = 1 ]; then rc=2; fi', "error unknown short$", ["| status", "exit 1 vs exit 2"]),
    ("a file rewritten unchanged", 'if [ -f r.json ]; then cp r.json r.tmp && mv r.tmp r.json; fi',
     "rerun report$", ["| run 2: r.json rewritten", "old left it, new rewrote it"]),
    ("a value in the report", 'if [ -f r.json ]; then sed -i "s/\\"kept\\": 12,/\\"kept\\": 13,/" r.json; fi',
     "--report bitmap$|--report map smallest$", ["$.inputs[0].tiles.kept: 12 vs 13"]),
    ("an extra file", 'echo > extra.txt', "fixture map src preview / examples/sprites.bmp$",
     ["| files only after new", "extra.txt"]),
    ("permission bits", 'if [ -f sprites.raw ]; then chmod 600 sprites.raw; fi', "^syntax raw bitmap / 16$",
     ["sprites.raw permissions", "644 vs 600"]),
)


def wrapper(folder: Path, after: str | None, name: str = "tessoir") -> Path:
    path = folder / name
    if after is None:  # the real program, its "file not found" naming the file
        body = (f'exec 3>&2\n"{PROGRAM}" "$@" 2> >(sed "s/^\\*\\*\\*ERROR: file not found/'
                f'***ERROR: gone.bmp: file not found/" >&3); rc=$?\nwait\n')
    else:
        body = f'(exec -a "$0" "{PROGRAM}" "$@"); rc=$?\n{after}\n'
    path.write_text(f"#!/bin/bash\n{body}exit $rc\n")
    path.chmod(0o755)
    return path


def compare(*args: str) -> subprocess.CompletedProcess:
    return subprocess.run([str(TOOL), *args], capture_output=True, text=True, timeout=600)


class ComparePrograms(unittest.TestCase):
    def test_a_program_agrees_with_itself_on_every_case(self):
        with tempfile.TemporaryDirectory() as folder:
            same = wrapper(Path(folder), "")
            result = compare(PROGRAM, str(same))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotIn("DIFFERS", result.stdout)
        self.assertRegex(result.stdout, r"cases: (\d+), same: \1, differing: 0\n$")

    def test_a_planted_change_is_found_where_it_was_planted(self):
        for label, after, only, expected in PLANTED:
            with self.subTest(label), tempfile.TemporaryDirectory() as folder:
                result = compare(PROGRAM, str(wrapper(Path(folder), after)), "--filter", only)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn("DIFFERS", result.stdout)
                for text in expected:
                    self.assertIn(text, result.stdout)

    def test_known_differences_pass_only_in_the_aspects_they_name(self):
        with tempfile.TemporaryDirectory() as folder:
            changed = str(wrapper(Path(folder), None))
            cases = ("--filter", "error missing")
            known = compare(PROGRAM, changed, *cases, "--skip-known", "stderr:missing")
            elsewhere = compare(PROGRAM, changed, *cases, "--skip-known", "files,status:missing")
            unnamed = compare(PROGRAM, changed, *cases, "--skip-known", "missing", "--skip-known", "nothing")
        self.assertEqual(known.returncode, 0, known.stdout)
        self.assertIn("known    error missing file | tessoir gone.bmp | stderr\n", known.stdout)
        self.assertRegex(known.stdout, r"differing: 0, known differences: [1-9]")
        self.assertEqual(elsewhere.returncode, 1, elsewhere.stdout)
        self.assertIn("DIFFERS  error missing file |", elsewhere.stdout)
        self.assertEqual(unnamed.returncode, 0, unnamed.stdout)
        self.assertIn("note: --skip-known nothing covered no differing case", unnamed.stdout)

    def test_a_program_that_does_not_end_is_a_difference(self):
        with tempfile.TemporaryDirectory() as folder:
            hanging = wrapper(Path(folder), 'case " $* " in *" --version "*) sleep 5;; esac', "hangs")
            result = compare(PROGRAM, str(hanging), "--filter", "^--version$", "--timeout", "0.5")
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("new did not end in time", result.stdout)

    def test_errors_of_the_tool_itself(self):
        for label, args in (("missing program", [PROGRAM, "/nonexistent/tessoir"]),
                            ("one program", [PROGRAM]),
                            ("filter matching nothing", [PROGRAM, PROGRAM, "--filter", "^no such case$"]),
                            ("bad expression", [PROGRAM, PROGRAM, "--skip-known", "stderr:("])):
            with self.subTest(label):
                result = compare(*args)
                self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                self.assertTrue(result.stderr.startswith(("compare-programs: ", "usage: ")), result.stderr)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    unittest.main()
