"""The gradpack_results module on results files that the built gradpack
writes, in temporary directories with real input files.

    python3 gradpack_results_test.py [--without-numpy] [unittest options]

GRADPACK_BINARY names the built gradpack (GRADPACK_EMULATOR, words separated
by '|', what starts it when it is built for another machine),
GRADPACK_SOURCE_DIR the top of the sources. With --without-numpy the import
of numpy fails, as on a machine that has none; without that option numpy
must be importable, or the run skips (status 77) and says why.
"""
import importlib.abc
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SKIPPED = 77
WITHOUT_NUMPY = "--without-numpy" in sys.argv[1:]
if WITHOUT_NUMPY:
    sys.argv.remove("--without-numpy")

    class _NoNumpy(importlib.abc.MetaPathFinder):
        def find_spec(self, name, path=None, target=None):
            if name == "numpy" or name.startswith("numpy."):
                raise ImportError("numpy is blocked for this run")
            return None

    sys.meta_path.insert(0, _NoNumpy())
elif __name__ == "__main__":
    try:
        import numpy  # noqa: F401
    except ImportError:
        print("skipped: numpy is not installed here (python3-numpy); "
              "the run without numpy covers the module's standard-library path")
        sys.exit(SKIPPED)

SOURCE_DIR = os.environ["GRADPACK_SOURCE_DIR"]
sys.path.insert(0, os.path.join(SOURCE_DIR, "python"))
import gradpack_results  # noqa: E402

NUMPY = gradpack_results.numpy is not None
# Imported by another test (fortran_reader_test.py), the module takes numpy as
# it finds it.
assert NUMPY != WITHOUT_NUMPY or __name__ != "__main__", "the module's numpy does not follow this run's"
GRADPACK = [w for w in os.environ.get("GRADPACK_EMULATOR", "").split("|") if w] + \
    [os.environ["GRADPACK_BINARY"]]
EXAMPLE = os.path.join(SOURCE_DIR, "examples", "water")
INFINITY = float("inf")
NAN = float("nan")


# What a child Python runs first: numpy blocked when it is blocked here.
CHILD_PROLOGUE = ("import importlib.abc, sys\n"
                  "class B(importlib.abc.MetaPathFinder):\n"
                  "    def find_spec(self, name, path=None, target=None):\n"
                  "        if name.split('.')[0] == 'numpy': raise ImportError(name)\n"
                  "sys.meta_path.insert(0, B())\n") if WITHOUT_NUMPY else ""


def module_command(*arguments):
    """The module's command line, run as `python3 -m gradpack_results`, with
    numpy blocked in the child when it is blocked here."""
    code = CHILD_PROLOGUE + "import runpy, sys; sys.argv[0] = 'gradpack_results'; " \
                      "runpy.run_module('gradpack_results', run_name='__main__', alter_sys=True)"
    return [sys.executable, "-c", code] + list(arguments)


def module_env():
    env = dict(os.environ)
    env["PYTHONPATH"] = os.path.join(SOURCE_DIR, "python")
    return env


def rounded(value):
    """What a field holds: the value correctly rounded to 12 significant
    digits; every zero is written as +0."""
    if value == 0:
        return 0.0
    return value if not math.isfinite(value) else float("%.11e" % value)


def same(a, b):
    return (math.isnan(a) and math.isnan(b)) or (a == b and math.copysign(1, a) == math.copysign(1, b))


def engrad_text(energy, components, atoms_line):
    lines = ["#", "# Number of atoms", "#", atoms_line, "#", "# The current total energy in Eh", "#",
             "%25.16E" % energy, "#", "# The current gradient in Eh/bohr", "#"]
    lines += ["%25.16E" % c for c in components]
    lines += ["#", "# The atomic numbers and current coordinates in Bohr", "#", "   8   0.0   0.0   0.0"]
    return "\n".join(lines) + "\n"


def hess_text(matrix, rows_line="default", marker=True):
    m = len(matrix)
    lines = ["", "$job", "   frequencies", "", "$hessian_units", "   atomic", ""]
    if marker:
        lines.append("$hessian")
        lines.append(str(m) if rows_line == "default" else rows_line)
    for first in range(0, m, 5):
        columns = range(first, min(first + 5, m))
        lines.append(" " * 7 + "".join("%26d" % c for c in columns))
        for row in range(m):
            # 26 characters a value: a sign always falls after character 9.
            lines.append("%7d" % row + "".join("%26.16E" % matrix[row][c] for c in columns))
    lines += ["", "$end", ""]
    return "\n".join(lines)


# Values that the fields must carry exactly: 17 digits, three-digit
# exponents both ways, subnormals, ties of the twelfth digit, infinities and
# a NaN, values beyond the reach of one exact power of ten.
AWKWARD = [-1.2345678901234567e+123, 2.5e-310, 5e-324, -1.0e-150, 7.77e+250, 1234567890125.0,
           -1234567890135.0, INFINITY, NAN, -INFINITY, 0.1, -2.2250738585072014e-308, 1e23,
           -0.0036715123456789012, 9.999999999995e-5, 1.7976931348623157e+308, 1.2345678901234e-45,
           -9.87654321098765e+60, 3.3333333333333e-99, -0.0]


def sample_components(natoms):
    return [AWKWARD[i % len(AWKWARD)] if i % 3 == 1 else (-1) ** i * (0.001 * (i + 1) + 1.23e-13)
            for i in range(3 * natoms)]


def sample_matrix(m):
    """A symmetric matrix: awkward values on and below the diagonal, mirrored."""
    matrix = [[0.0] * m for _ in range(m)]
    k = 0
    for i in range(m):
        for j in range(i + 1):
            value = AWKWARD[k % len(AWKWARD)] if k % 4 == 0 else (-1) ** (i + j) * (0.01 * i + 0.0001 * j + 1.23e-9)
            matrix[i][j] = matrix[j][i] = value
            k += 1
    return matrix


class Run:
    """A temporary directory with inputs for natoms atoms and a results file
    written by the built gradpack."""

    def __init__(self, natoms, order, shipped=False, atoms_line=None, hess_rows="default", marker=True,
                 convert=True):
        self.dir = tempfile.mkdtemp(prefix="gradpack-results-")
        self.natoms, self.order = natoms, order
        n = max(natoms, 0)
        if shipped:
            for name in ("mol.engrad", "mol.hess"):
                shutil.copy(os.path.join(EXAMPLE, name), self.dir)
            self.energy = float(self.lines("mol.engrad")[7])
            self.components = [float(x) for x in self.lines("mol.engrad")[11:11 + 3 * n]]
            self.matrix = self._shipped_matrix(3 * n)
        else:
            self.energy = -7.6326567889123456e+01
            self.components = sample_components(n)
            self.matrix = sample_matrix(3 * n)
            self.write("mol.engrad", engrad_text(self.energy, self.components,
                                                 "   %d" % natoms if atoms_line is None else atoms_line))
            self.write("mol.hess", hess_text(self.matrix, hess_rows, marker))
        if convert:
            status = self.gradpack("out.txt", str(natoms), str(order)).returncode
            assert status == 0, "gradpack ended with %d" % status

    def _shipped_matrix(self, m):
        lines = self.lines("mol.hess")
        at = lines.index("$hessian") + 2
        matrix = [[0.0] * m for _ in range(m)]
        for first in range(0, m, 5):
            at += 1
            for row in range(m):
                for k, word in enumerate(lines[at].split()[1:]):
                    matrix[row][first + k] = float(word)
                at += 1
        return matrix

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, text):
        with open(self.path(name), "w") as f:
            f.write(text)

    def lines(self, name):
        with open(self.path(name)) as f:
            return [line.strip() for line in f]

    def gradpack(self, *arguments):
        return subprocess.run(GRADPACK + list(arguments), cwd=self.dir, capture_output=True)

    def module(self, *arguments, **options):
        return subprocess.run(module_command(*arguments), cwd=self.dir, env=module_env(),
                              capture_output=True, text=True, **options)

    def triangle(self):
        return [rounded(self.matrix[i][j]) for i in range(len(self.matrix)) for j in range(i + 1)]

    def close(self):
        shutil.rmtree(self.dir)


class TempRunCase(unittest.TestCase):
    def run_for(self, *arguments, **options):
        run = Run(*arguments, **options)
        self.addCleanup(run.close)
        return run


READ_CASES = [
    # name, atoms, order, shipped example
    ("shipped example", 3, 2, True),
    ("two atoms, order 1", 2, 1, False),
    ("no atom, order 2", 0, 2, False),
    ("no atom, order 1", 0, 1, False),
    ("negative atom count, order 2", -2, 2, False),
    ("one atom, order 2", 1, 2, False),
    ("four atoms, order 2, three blocks", 4, 2, False),
    ("seven atoms, order 3 (no Hessian)", 7, 3, False),
]


class ReadGivesTheInputValuesRounded(TempRunCase):
    def check_values(self, run, results, full):
        n = max(run.natoms, 0)
        self.assertTrue(same(results.energy, rounded(run.energy)))
        gradient = results.gradient.tolist() if NUMPY else results.gradient
        if NUMPY:
            self.assertEqual(results.gradient.shape, (n, 3))
            self.assertEqual(str(results.gradient.dtype), "float64")
        else:
            self.assertIsInstance(results.gradient, list)
        self.assertEqual(len(gradient), n)
        for atom, xyz in enumerate(gradient):
            self.assertEqual(len(xyz), 3)
            for i, value in enumerate(xyz):
                expected = rounded(run.components[3 * atom + i])
                self.assertTrue(same(value, expected), "atom %d: %r, expected %r" % (atom + 1, value, expected))
        if run.order != 2:
            self.assertIsNone(results.hessian)
            return
        m = 3 * n
        if full:
            matrix = results.hessian.tolist() if NUMPY else results.hessian
            self.assertEqual(len(matrix), m)
            for i in range(m):
                self.assertEqual(len(matrix[i]), m)
                for j in range(m):
                    expected = rounded(run.matrix[max(i, j)][min(i, j)])
                    self.assertTrue(same(matrix[i][j], expected), "(%d, %d): %r, expected %r"
                                    % (i, j, matrix[i][j], expected))
        else:
            triangle = results.hessian.tolist() if NUMPY else results.hessian
            self.assertIsInstance(results.hessian, gradpack_results.numpy.ndarray if NUMPY else list)
            expected = run.triangle()
            self.assertEqual(len(triangle), len(expected))
            for k, (got, want) in enumerate(zip(triangle, expected)):
                self.assertTrue(same(got, want), "value %d: %r, expected %r" % (k, got, want))

    def test_every_case(self):
        for name, natoms, order, shipped in READ_CASES:
            with self.subTest(name):
                run = self.run_for(natoms, order, shipped)
                for full in (False, True):
                    results = gradpack_results.read(run.path("out.txt"), natoms, order, full=full)
                    self.assertEqual(results._fields, ("energy", "gradient", "hessian"))
                    self.check_values(run, results, full)

    def test_counts_as_gradpack_takes_them(self):
        run = self.run_for(3, 2, True)
        for natoms, order in (("3", "2"), (" 3 ", "+2"), ("3.9", "2.0"), (3.0, 2), ("3 7", "2")):
            with self.subTest(natoms=natoms, order=order):
                results = gradpack_results.read(run.path("out.txt"), natoms, order)
                self.assertEqual(len(results.hessian), 45)


class ReadRefusesWhatIsNotThatRun(TempRunCase):
    def test_refusals(self):
        run = self.run_for(3, 2, True)
        with open(run.path("out.txt")) as f:
            whole = f.read()
        records = whole.split("\n")
        shifted = "\n".join(records[:1] + [records[1][:-1], " " + records[2]] + records[3:])
        cases = [
            # name, file text (None: the run's), atoms, order, words of the message
            ("atoms too few", None, 2, 2, "30 records (1850 bytes), 18 expected for 2 atoms at order 2 ("),
            ("atoms too many", None, 4, 2, "30 records (1850 bytes), 45 expected for 4 atoms at order 2 ("),
            ("order 1 for an order-2 file", None, 3, 1, "30 records (1850 bytes), 4 expected for 3 atoms at order 1 ("),
            ("cut inside the last record", whole[:-7], 3, 2, "the last record has no line feed"),
            ("a field that is no number", whole.replace("0.123456789010D-01", "0.12345678901xD-01"), 3, 2,
             "record 2"),
            ("a record one byte short, the next one long", shifted, 3, 2, "record 2 is not three fields"),
            ("an atom count that is no count", None, "3x", 2, "atom count '3x'"),
            ("an order beyond 32 bits", None, 3, "3e9", "derivative order '3e9'"),
            ("an empty atom count", None, "", 2, "atom count ''"),
        ]
        for name, text, natoms, order, message in cases:
            with self.subTest(name):
                if text is not None:
                    run.write("changed.out", text)
                path = run.path("out.txt" if text is None else "changed.out")
                with self.assertRaises(ValueError) as refused:
                    gradpack_results.read(path, natoms, order)
                self.assertIn(message, str(refused.exception))


class CountsAgreeWithGradpack(TempRunCase):
    """The module's reading of a count text against gradpack's own, seen in
    the records it writes or in its refusal."""

    ATOM_TEXTS = ["3", " 3 ", "+3", "\t3", "3.0", "3.9", "3.", ".3e1", "3e0", "3d0", "0.35D1", "1.5+1", "3 7",
                  "3,", "-2", "-2.7", "0", "2147483647", " " * 79 + "3", "3" + " " * 79 + "x"]
    REFUSED = ["", "   ", "3x", "x", "3e9", "2147483648", "-2147483649", "inf", "nan", "1+3", "0x3",
               " " * 80 + "3"]
    ORDER_TEXTS = ["2", "+2", " 2 ", "2.0", "2.99", "1.99", "2e0", ".2e1", "3", "-2", "0"]

    def test_atom_counts(self):
        run = self.run_for(20, 1)
        for text in self.ATOM_TEXTS:
            with self.subTest(text=text):
                if os.path.exists(run.path("out.txt")):
                    os.remove(run.path("out.txt"))
                done = run.gradpack("out.txt", text, "1")
                natoms = gradpack_results.count(text, "atom count")
                if natoms <= 20:
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(len(run.lines("out.txt")), 1 + max(natoms, 0))
                else:
                    self.assertNotEqual(done.returncode, 0)  # more atoms than the file holds
                self.assertEqual(gradpack_results.record_count(text, 1), 1 + max(natoms, 0))

    def test_refused_counts(self):
        run = self.run_for(3, 1)
        for text in self.REFUSED:
            with self.subTest(text=text):
                if os.path.exists(run.path("out.txt")):
                    os.remove(run.path("out.txt"))
                done = run.gradpack("out.txt", text, "1")
                self.assertNotEqual(done.returncode, 0, "gradpack took %r" % text)
                self.assertFalse(os.path.exists(run.path("out.txt")))
                for what in ("atom count", "derivative order"):
                    with self.assertRaises(ValueError) as refused:
                        gradpack_results.count(text, what)
                    self.assertIn("%s %r" % (what, text), str(refused.exception))

    def test_orders(self):
        run = self.run_for(1, 1)
        for text in self.ORDER_TEXTS:
            with self.subTest(text=text):
                done = run.gradpack("out.txt", "1", text)
                self.assertEqual(done.returncode, 0, done.stderr)
                second = gradpack_results.count(text, "derivative order") == 2
                self.assertEqual(len(run.lines("out.txt")), 9 if second else 2)
                self.assertEqual(gradpack_results.record_count(1, text), 9 if second else 2)


class CommandLine(TempRunCase):
    def test_text_lines(self):
        run = self.run_for(4, 2)
        for options, hessian_words in (([], lambda row: row), (["--full"], lambda row: 12)):
            with self.subTest(options=options):
                done = run.module(*options, "out.txt", "4", "2")
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                lines = done.stdout.splitlines()
                self.assertEqual(len(lines), 1 + 4 + 12)
                self.assertEqual(lines[0].split(), ["energy", repr(rounded(run.energy))])
                self.assertEqual(lines[1].split()[:2], ["gradient", "1"])
                for row in range(1, 13):
                    words = lines[4 + row].split()
                    self.assertEqual(words[:2], ["hessian", str(row)])
                    self.assertEqual(len(words) - 2, hessian_words(row))
                    for column, word in enumerate(words[2:]):
                        expected = rounded(run.matrix[max(row - 1, column)][min(row - 1, column)])
                        self.assertTrue(same(float(word), expected), lines[4 + row])

    def test_json(self):
        for natoms, order in ((4, 2), (2, 1), (0, 2)):
            with self.subTest(natoms=natoms, order=order):
                run = self.run_for(natoms, order)
                done = run.module("--json", "out.txt", str(natoms), str(order))
                self.assertEqual((done.returncode, done.stderr), (0, ""))
                document = json.loads(done.stdout, parse_constant=lambda word: self.fail(word))
                number = lambda v: float(v) if isinstance(v, str) else v  # noqa: E731
                self.assertTrue(same(number(document["energy"]), rounded(run.energy)))
                flat = [number(v) for xyz in document["gradient"] for v in xyz]
                self.assertEqual([len(xyz) for xyz in document["gradient"]], [3] * natoms)
                for got, value in zip(flat, run.components):
                    self.assertTrue(same(got, rounded(value)))
                for word in flat:
                    if not math.isfinite(word):
                        self.assertIn(str(word).replace("inf", "Infinity").replace("nan", "NaN"), done.stdout)
                if order != 2:
                    self.assertIsNone(document["hessian"])
                    continue
                rows = document["hessian"]
                self.assertEqual([len(r) for r in rows], list(range(1, 3 * natoms + 1)))
                self.assertEqual(len(rows), 3 * natoms)
                got = [number(v) for row in rows for v in row]
                for k, (a, b) in enumerate(zip(got, run.triangle())):
                    self.assertTrue(same(a, b), "value %d" % k)

    def test_options_after_the_file_and_a_file_that_is_a_pipe(self):
        run = self.run_for(4, 2)
        whole = run.module("out.txt", "4", "2").stdout
        with open(run.path("out.txt")) as f:
            text = f.read()
        cases = [
            # arguments, standard input, status, standard output or the start of standard error
            (["out.txt", "4", "2", "--json"], None, 0, run.module("--json", "out.txt", "4", "2").stdout),
            (["/dev/stdin", "4", "2"], text, 0, whole),
            (["/dev/stdin", "4", "2"], text[:-30], 1, "gradpack_results: /dev/stdin: the file ends before record 45 is whole"),
            (["/dev/stdin", "4", "2"], text + text[-61:], 1, "gradpack_results: /dev/stdin: more than the 45 records of 4 atoms at order 2"),
            (["--", "out.txt", "4", "2"], None, 0, whole),
        ]
        for arguments, given, status, said in cases:
            with self.subTest(arguments=arguments, piped=given is not None):
                done = run.module(*arguments, input=given)
                self.assertEqual(done.returncode, status, done.stderr)
                if status == 0:
                    self.assertEqual((done.stdout, done.stderr), (said, ""))
                else:
                    self.assertTrue(done.stderr.startswith(said), done.stderr)

    def test_closed_pipe_is_quiet(self):
        run = self.run_for(30, 2)
        reader = subprocess.Popen(module_command("out.txt", "30", "2"), cwd=run.dir, env=module_env(),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        first = reader.stdout.readline()
        reader.stdout.close()
        error = reader.stderr.read()
        reader.stderr.close()
        self.assertEqual(reader.wait(), 0)
        self.assertEqual(error, b"")
        self.assertTrue(first.startswith(b"energy "))

    def test_refusals_and_help(self):
        run = self.run_for(3, 2, True)
        cases = [
            # arguments, status, text expected on standard error (standard output for --help)
            (["--help"], 0, "usage: python3 -m gradpack_results"),
            (["-h"], 0, "--check DIR"),
            (["--jsn", "out.txt", "3", "2"], 2, "unknown option --jsn"),
            (["out.txt", "3"], 2, "usage:"),
            (["out.txt", "3x", "2"], 2, "atom count '3x'"),
            (["out.txt", "3", "2.x"], 2, "derivative order '2.x'"),
            (["missing.out", "3", "2"], 2, "missing.out"),
            (["out.txt", "2", "2"], 1, "out.txt: 30 records (1850 bytes), 18 expected for 2 atoms at order 2 (1118 bytes)"),
            (["--check", ".", "3"], 2, "usage:"),
        ]
        for arguments, status, text in cases:
            with self.subTest(arguments=arguments):
                done = run.module(*arguments)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(text, done.stdout if status == 0 else done.stderr)
                if status != 0:
                    self.assertEqual(done.stdout, "")


class CheckCounts(TempRunCase):
    """--check on the shipped example and on generated inputs whose counts
    are right, wrong, or not stated where the usual layout has them."""

    CASES = [
        # name, run's atoms and order, inputs (atoms line, rows line, marker),
        # the counts given, whether the results file is named, status, the
        # starts of the lines expected on standard error
        ("shipped example, right", "shipped", (3, 2), (3, 2), True, 0, []),
        ("shipped example, atoms given 2", "shipped", (3, 2), (2, 2), True, 1,
         ["atom count: mol.engrad line 4 says 3, given 2",
          "Hessian rows: mol.hess says 9 after $hessian, given 2 atoms (6 rows)",
          "records: out.txt holds 30, 18 expected for 2 atoms at order 2"]),
        ("shipped example, swapped", "shipped", (3, 2), (2, 3), True, 1,
         ["atom count: mol.engrad line 4 says 3, given 2", "records: out.txt holds 30, 3 expected"]),
        ("generated, right, order 1", ("   5", "default", True), (5, 1), (5, 1), True, 0, []),
        ("generated, right, no results named", ("   5", "default", True), (5, 2), (5, 2), False, 0, []),
        ("generated, results of order 1 taken for order 2", ("   5", "default", True), (5, 1), (5, 2), True, 1,
         ["records: out.txt holds 6, 63 expected for 5 atoms at order 2"]),
        ("generated, mol.hess states other rows", ("   5", "12", True), (5, 2), (5, 2), True, 1,
         ["Hessian rows: mol.hess says 12 after $hessian, given 5 atoms (15 rows)"]),
        ("generated, line 4 no count", ("  five", "default", True), (5, 2), (5, 2), True, 3,
         ["%s/mol.engrad: line 4 does not state an atom count (it reads 'five')"]),
        ("generated, no $hessian line", ("   5", "default", False), (5, 1), (5, 2), False, 3,
         ["%s/mol.hess: no line $hessian"]),
        ("generated, no $hessian line, order 1", ("   5", "default", False), (5, 1), (5, 1), True, 0, []),
        ("generated, rows line no count", ("   5", "15.0", True), (5, 2), (5, 2), True, 3,
         ["%s/mol.hess: the line after $hessian does not state 3N (it reads '15.0')"]),
        ("generated, a mismatch outweighs a count not stated", ("  five", "default", True), (5, 2), (4, 2), False, 1,
         ["Hessian rows: mol.hess says 15 after $hessian, given 4 atoms (12 rows)",
          "%s/mol.engrad: line 4 does not state an atom count"]),
    ]

    def test_cases(self):
        for name, inputs, (natoms, order), given, named, status, lines in self.CASES:
            with self.subTest(name):
                if inputs == "shipped":
                    run = self.run_for(natoms, order, True)
                else:
                    atoms_line, rows_line, marker = inputs
                    run = self.run_for(natoms, order, atoms_line=atoms_line, hess_rows=rows_line, marker=marker)
                arguments = ["--check", run.dir, str(given[0]), str(given[1])] + (["out.txt"] if named else [])
                done = run.module(*arguments)
                self.assertEqual(done.returncode, status, done.stderr)
                said = done.stderr.splitlines()
                self.assertEqual(len(said), len(lines), done.stderr)
                for line, start in zip(said, lines):
                    self.assertTrue(line.startswith("gradpack_results: " + (start % run.dir if "%s" in start else start)),
                                    "%r does not start with %r" % (line, start))
                self.assertEqual(done.stdout, "")
                found = gradpack_results.check(run.dir, *given, "out.txt" if named else None)
                self.assertEqual(len(found.mismatches) + len(found.unstated), len(lines))
                self.assertEqual(bool(found.mismatches), status == 1)

    def test_missing_input(self):
        run = self.run_for(3, 2, True)
        os.remove(run.path("mol.hess"))
        done = run.module("--check", run.dir, "3", "2")
        self.assertEqual(done.returncode, 2)
        self.assertIn("mol.hess", done.stderr)


class CountsOfAFolder(TempRunCase):
    """--counts: the counts a folder's inputs state, ready for gradpack's
    command line."""

    CASES = [
        # name, inputs (atoms line, rows line, marker), what the folder's
        # mol.hess is, status, standard output, the start of standard error
        ("order 2", ("   5", "default", True), "file", 0, "5 2\n", ""),
        ("no mol.hess", ("   5", "default", True), None, 0, "5 1\n", ""),
        ("a mol.hess fed through a FIFO is not opened", ("   5", "default", True), "fifo", 0, "5 2\n", ""),
        ("mol.hess states other rows", ("   5", "12", True), "file", 1, "",
         "%s: mol.hess says 12 rows after $hessian, mol.engrad line 4 says 5 atoms (15 rows)"),
        ("line 4 states no count", ("  five", "default", True), "file", 3, "",
         "%s/mol.engrad: line 4 does not state an atom count"),
        ("no $hessian line", ("   5", "default", False), "file", 3, "", "%s/mol.hess: no line $hessian"),
        ("no mol.engrad", None, "file", 2, "", "[Errno 2] No such file or directory"),
    ]

    def test_cases(self):
        for name, inputs, hess, status, said, error in self.CASES:
            with self.subTest(name):
                atoms_line, rows_line, marker = inputs or ("   5", "default", True)
                run = self.run_for(5, 1, atoms_line=atoms_line, hess_rows=rows_line, marker=marker, convert=False)
                if inputs is None:
                    os.remove(run.path("mol.engrad"))
                if hess != "file":
                    os.remove(run.path("mol.hess"))
                if hess == "fifo":
                    os.mkfifo(run.path("mol.hess"))
                done = run.module("--counts", run.dir, timeout=60)
                self.assertEqual((done.returncode, done.stdout), (status, said), done.stderr)
                if error:
                    self.assertTrue(done.stderr.startswith("gradpack_results: " + (error % run.dir if "%s" in error else error)),
                                    done.stderr)
                else:
                    self.assertEqual(done.stderr, "")
                if status == 0 and hess != "fifo":
                    # The counts printed run gradpack and agree with its results.
                    self.assertEqual(run.gradpack("out.txt", *said.split()).returncode, 0)
                    self.assertEqual(run.module("--check", run.dir, *said.split(), "out.txt").returncode, 0)


class CheckMany(TempRunCase):
    """--check-all: many runs in one call, each mismatch naming its folder,
    the status the highest of the runs'."""

    def test_list_of_runs(self):
        runs = [self.run_for(3, 2, True), self.run_for(5, 1), self.run_for(2, 2), self.run_for(4, 2, atoms_line=" four")]
        spaced = os.path.join(runs[1].dir, "a folder")
        os.mkdir(spaced)
        for name in ("mol.engrad", "out.txt"):
            shutil.copy(runs[1].path(name), spaced)
        right = ["%s out.txt 3 2" % runs[0].dir, "%s out.txt 5 1" % runs[1].dir, "%s  out.txt 5 1" % spaced]
        cases = [
            # name, list lines, status, the lines expected on standard error
            ("every run right", right, 0, []),
            ("one run given too few atoms", right + ["%s out.txt 1 2" % runs[2].dir], 1,
             ["%s: atom count: mol.engrad line 4 says 2, given 1" % runs[2].dir,
              "%s: Hessian rows: mol.hess says 6 after $hessian, given 1 atoms (3 rows)" % runs[2].dir,
              "%s: records: out.txt holds 18, 9 expected for 1 atoms at order 2" % runs[2].dir]),
            ("a count not stated", right + ["%s out.txt 4 2" % runs[3].dir], 3,
             ["%s/mol.engrad: line 4 does not state an atom count (it reads 'four')" % runs[3].dir]),
            ("a bad line, a missing results file and a mismatch", ["", "%s out.txt 3" % runs[0].dir,
                                                                   "%s gone.txt 3 2" % runs[0].dir,
                                                                   "%s out.txt 5 2" % runs[1].dir], 2,
             ["LIST:2: not FOLDER RESULTS-FILE ATOM-COUNT DERIVATIVE-ORDER",
              "%s: [Errno 2] No such file or directory" % runs[0].dir,
              "%s: records: out.txt holds 6, 63 expected for 5 atoms at order 2" % runs[1].dir]),
        ]
        for name, lines, status, errors in cases:
            with self.subTest(name):
                listing = os.path.join(runs[0].dir, "runs.list")
                with open(listing, "w") as f:
                    f.write("".join(line + "\n" for line in lines))
                done = runs[0].module("--check-all", listing)
                self.assertEqual((done.returncode, done.stdout), (status, ""), done.stderr)
                said = done.stderr.splitlines()
                self.assertEqual(len(said), len(errors), done.stderr)
                for line, start in zip(said, errors):
                    self.assertTrue(line.startswith("gradpack_results: " + start.replace("LIST", listing)),
                                    "%r does not start with %r" % (line, start))
                from_input = runs[0].module("--check-all", "-", input="".join(line + "\n" for line in lines))
                self.assertEqual((from_input.returncode, len(from_input.stderr.splitlines())), (status, len(errors)))

    def test_check_status_for_scripts(self):
        run = self.run_for(3, 2, True)
        self.assertEqual(gradpack_results.check(run.dir, 3, 2, "out.txt").status, 0)
        self.assertEqual(gradpack_results.check(run.dir, 2, 2, "out.txt").status, 1)
        self.assertEqual(gradpack_results.counts(run.dir), (3, 2))


class NumpyOnlyForArrays(TempRunCase):
    """Checks and counts never import numpy; reading values does, where it is
    installed."""

    def test_imports(self):
        run = self.run_for(3, 2, True)
        with open(run.path("runs.list"), "w") as f:
            f.write("%s out.txt 3 2\n" % run.dir)
        probe = ("import sys, gradpack_results as g\n"
                 "g.check(sys.argv[1], 3, 2, 'out.txt'); g.counts(sys.argv[1])\n"
                 "g.main(['--check-all', sys.argv[1] + '/runs.list']); g.main(['--counts', sys.argv[1]])\n"
                 "g.main(['--check', sys.argv[1], '3', '2'])\n"
                 "print('numpy' in sys.modules)\n"
                 "g.read(sys.argv[1] + '/out.txt', 3, 2)\n"
                 "print('numpy' in sys.modules)\n")
        done = subprocess.run([sys.executable, "-c", CHILD_PROLOGUE + probe, run.dir], env=module_env(), capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines()[-2:], ["False", str(NUMPY)])


class OneVersion(unittest.TestCase):
    def test_module_version_is_the_programs(self):
        done = subprocess.run(GRADPACK + ["--version"], capture_output=True, text=True)
        self.assertEqual(done.stdout, "gradpack %s\n" % gradpack_results.__version__)


@unittest.skipUnless(WITHOUT_NUMPY, "runs once, in the run without numpy")
class PipInstall(TempRunCase):
    """pip install ./python in a new virtual environment, with no package
    index: the in-tree backend builds the wheel from the standard library."""

    def test_offline_install_into_a_venv(self):
        run = self.run_for(3, 2, True)
        venv = os.path.join(run.dir, "venv")
        made = subprocess.run([sys.executable, "-m", "venv", venv], capture_output=True, text=True)
        if made.returncode != 0:
            self.skipTest("no venv with pip here (python3-venv): " + made.stderr.strip()[-200:])
        python = os.path.join(venv, "bin", "python")
        env = dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK="1", PYTHONDONTWRITEBYTECODE="1")
        env.pop("PYTHONPATH", None)
        installed = subprocess.run([python, "-m", "pip", "install", "--no-index", os.path.join(SOURCE_DIR, "python")],
                                   cwd=run.dir, env=env, capture_output=True, text=True)
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        probe = ("import gradpack_results, importlib.metadata, sys\n"
                 "print(gradpack_results.__file__.startswith(sys.prefix), gradpack_results.__version__,"
                 " importlib.metadata.version('gradpack_results'))")
        shown = subprocess.run([python, "-c", probe], cwd="/", env=env, capture_output=True, text=True)
        version = gradpack_results.__version__
        self.assertEqual(shown.stdout, "True %s %s\n" % (version, version), shown.stderr)
        counted = subprocess.run([python, "-m", "gradpack_results", "--counts", run.dir], cwd="/", env=env,
                                 capture_output=True, text=True)
        self.assertEqual((counted.returncode, counted.stdout), (0, "3 2\n"), counted.stderr)


if __name__ == "__main__":
    print("gradpack_results %s numpy" % ("with" if NUMPY else "without"))
    unittest.main(verbosity=2)
