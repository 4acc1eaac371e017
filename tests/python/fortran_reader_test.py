"""Results files of the built gradpack read back by a Fortran program, the
way a caller written in Fortran reads them: formatted input, (4D20.12) for
the energy record and (3D20.12) for every other record. Every value read must
be, bit for bit, the value its field's text stands for: the input value
rounded to 12 significant digits, and what the module gradpack_results reads
from the same text.

    python3 fortran_reader_test.py [unittest options]

Builds results_reader.f90 (beside this file) with gfortran, found on PATH or
named by GRADPACK_GFORTRAN, in a temporary directory; where there is none
the run skips (status 77) and says why. GRADPACK_BINARY, GRADPACK_EMULATOR
and GRADPACK_SOURCE_DIR as for gradpack_results_test.py, whose runs of the
edge-case inputs this reads.
"""
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

SKIPPED = 77
HERE = os.path.dirname(os.path.abspath(__file__))
GFORTRAN = os.environ.get("GRADPACK_GFORTRAN") or shutil.which("gfortran")
if __name__ == "__main__" and not GFORTRAN:
    print("skipped: no gfortran on PATH (Debian's gfortran, which tools/install-build-deps.sh test installs)")
    sys.exit(SKIPPED)

sys.path.insert(0, HERE)
import gradpack_results_test as runs  # noqa: E402

gradpack_results = runs.gradpack_results

# Every value of the fixture in the gradient of one run: the components take
# one of them in every third place, in turn.
CASES = runs.READ_CASES + [("twenty atoms, order 2: every awkward value", 20, 2, False)]


def bits(value):
    return struct.pack(">d", value).hex().upper()


def is_nan(hex_bits):
    word = int(hex_bits, 16)
    return (word >> 52) & 0x7FF == 0x7FF and word & ((1 << 52) - 1) != 0


def expected_fields(run):
    """(record, field) -> the value of each field of the run's complete
    results file: its input value rounded, every zero +0."""
    n = max(run.natoms, 0)
    records = [[runs.rounded(run.energy), 0.0, 0.0, 0.0]]
    components = [runs.rounded(c) for c in run.components]
    records += [components[k:k + 3] for k in range(0, 3 * n, 3)]
    if run.order == 2:
        # The polarizability's and the dipole derivatives' zeros fill whole
        # records, the Hessian's triangle follows; without atoms two empty
        # records end the file.
        stream = [0.0] * (6 + 9 * n) + run.triangle()
        records += [stream[k:k + 3] for k in range(0, len(stream), 3)]
    return {(r, f): value for r, record in enumerate(records, 1) for f, value in enumerate(record, 1)}


def module_fields(path, natoms, order):
    """(record, field) -> the value that the module reads, for the fields it
    gives: the energy, the gradient and the Hessian."""
    results = gradpack_results.read(path, natoms, order)
    n = max(natoms, 0)
    fields = {(1, 1): results.energy}
    gradient = results.gradient.tolist() if gradpack_results.numpy is not None else results.gradient
    for atom, xyz in enumerate(gradient):
        for i, value in enumerate(xyz):
            fields[(2 + atom, 1 + i)] = value
    if results.hessian is not None:
        first = 4 * n + 4  # after the energy, gradient, polarizability and dipole records
        for k, value in enumerate(list(results.hessian)):
            fields[(first + k // 3, 1 + k % 3)] = float(value)
    return fields


def differences(reading, expected):
    """What the Fortran reading (the reader's output) differs in from the
    expected values, in the file's order: a NaN read for a NaN, every other
    value bit for bit."""
    values, problems = reading
    found = []
    for key in sorted(set(expected) | set(values)):
        where = "record %d field %d" % key
        if key not in values:
            found.append(where + ": not read")
        elif key not in expected:
            found.append(where + ": read %s, beyond the fields of the run" % values[key])
        else:
            want = expected[key]
            if not (is_nan(values[key]) if math.isnan(want) else values[key] == bits(want)):
                found.append(where + ": read %s, the field stands for %s (%r)" % (values[key], bits(want), want))
    return found + ["reader: " + line for line in problems]


def fields_of(text):
    """(record, field, text) of every field of a results file."""
    for r, record in enumerate(text.split("\n")[:-1], 1):
        for f in range(len(record) // 20):
            yield r, f + 1, record[20 * f:20 * f + 20]


def replace_field(text, record, field, new):
    lines = text.split("\n")
    line = lines[record - 1]
    lines[record - 1] = line[:20 * (field - 1)] + new + line[20 * field:]
    return "\n".join(lines)


def first_field(text, pattern):
    return next((r, f, t) for r, f, t in fields_of(text) if re.fullmatch(pattern, t))


class FortranReadsTheFields(runs.TempRunCase):
    @classmethod
    def setUpClass(cls):
        cls.build = tempfile.mkdtemp(prefix="gradpack-fortran-")
        cls.reader = os.path.join(cls.build, "results_reader")
        built = subprocess.run([GFORTRAN, "-std=f2008", "-Wall", "-Werror", "-o", cls.reader,
                                os.path.join(HERE, "results_reader.f90")],
                               cwd=cls.build, capture_output=True, text=True)
        if built.returncode != 0:
            shutil.rmtree(cls.build)
            raise AssertionError("gfortran failed on results_reader.f90:\n" + built.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.build)

    def read(self, path, natoms, order):
        """The reader's values, (record, field) -> the bits in hexadecimal,
        and its other lines: a failed read, a record beyond the counts'."""
        done = subprocess.run([self.reader, path, str(natoms), str(order)],
                              capture_output=True, text=True, timeout=60)
        values, problems = {}, []
        for line in done.stdout.splitlines():
            words = line.split()
            if words[:1] == ["value"] and len(words) == 4:
                values[(int(words[1]), int(words[2]))] = words[3]
            else:
                problems.append(line)
        self.assertEqual(done.returncode != 0, bool(problems), done.stdout + done.stderr)
        return values, problems

    def test_every_field_reads_as_its_text(self):
        for name, natoms, order, shipped in CASES:
            with self.subTest(name):
                run = self.run_for(natoms, order, shipped)
                path = run.path("out.txt")
                values, problems = self.read(path, natoms, order)
                self.assertEqual(differences((values, problems), expected_fields(run)), [])
                # The module on the same text, where it gives a value.
                module = module_fields(path, natoms, order)
                self.assertEqual(differences(({k: v for k, v in values.items() if k in module}, []), module), [])

    def test_the_runs_hold_every_awkward_value(self):
        run = self.run_for(20, 2)
        held = {"NaN" if math.isnan(v) else bits(v) for v in expected_fields(run).values()}
        for value in runs.AWKWARD:
            self.assertIn("NaN" if math.isnan(value) else bits(runs.rounded(value)), held, value)

    def test_a_mutated_copy_fails_where_it_was_changed(self):
        run = self.run_for(4, 2)
        with open(run.path("out.txt")) as f:
            text = f.read()
        expected = expected_fields(run)
        shifted = first_field(text, r" [ -]0\.[0-9]{12}D[+-][0-9][1-9]")
        three_digits = first_field(text, r" [ -]0\.[0-9]{12}[+-][0-9]{3}")
        cases = [
            # name, the field changed, its new text
            ("a field one column to the right", shifted, " " + shifted[2][:19]),
            ("a three-digit exponent cut to two behind the letter", three_digits,
             three_digits[2][:16] + "D" + three_digits[2][16:19]),
            ("a three-digit exponent without its sign", three_digits,
             " " + three_digits[2][:16] + three_digits[2][17:]),
        ]
        for name, (record, field, _), new in cases:
            with self.subTest(name):
                run.write("changed.out", replace_field(text, record, field, new))
                found = differences(self.read(run.path("changed.out"), 4, 2), expected)
                self.assertTrue(found, "the Fortran reader read %r as the field it replaced" % new)
                self.assertTrue(found[0].startswith("record %d field %d: read " % (record, field)), found)


if __name__ == "__main__":
    unittest.main(verbosity=2)
