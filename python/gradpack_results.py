#!/usr/bin/env python3
"""Reads gradpack results files back, and checks a run's counts against its inputs.

    import gradpack_results
    results = gradpack_results.read("water.out", 3, 2)
    results.energy      # a float
    results.gradient    # N x 3: x, y, z of each atom
    results.hessian     # order 2: the lower triangle, packed row by row
                        # (element i, j with j <= i at i*(i+1)//2 + j);
                        # None at any other order
    gradpack_results.read("water.out", 3, 2, full=True).hessian   # 3N x 3N

With numpy importable the gradient and the Hessian are numpy arrays (float64),
otherwise lists (the gradient a list of [x, y, z], the full Hessian a list of
rows).  Every value is the float that the field's text stands for, exactly as
float() reads it; Infinity, -Infinity and NaN included.

Give the atom count and the derivative order of the run that wrote the file:
the file alone does not tell them (5 records are 4 atoms at order 1, or none
at order 2).  They are taken as gradpack takes them: integers as they are,
decimals cut toward zero ("3.9" is 3), anything else refused with ValueError.
A file that does not hold exactly the records of those counts raises
ValueError; read a file only after gradpack exited with status 0.

check(directory, natoms, order, results=None) compares the counts with those
the inputs state in the usual layout (the atom count on line 4 of mol.engrad,
3N on the line after $hessian in mol.hess) and with the records of a results
file; its .status is that of --check.  counts(directory) gives the atom count
that mol.engrad states and the highest order the folder allows.  Neither
imports numpy: a script may call them for thousands of folders.

As a command:

    python3 -m gradpack_results [--json] [--full] FILE ATOM-COUNT DERIVATIVE-ORDER
    python3 -m gradpack_results --check DIR ATOM-COUNT DERIVATIVE-ORDER [RESULTS-FILE]
    python3 -m gradpack_results --check-all LIST
    python3 -m gradpack_results --counts DIR
"""
import collections
import json
import math
import os
import re
import stat
import sys

__version__ = "1.0.0"  # the program's version: a test holds the two equal

__all__ = ["Results", "Check", "Counts", "read", "check", "counts", "count", "record_count", "main"]

FIELD = 20
RECORD = 3 * FIELD + 1  # every record after the energy record: three fields and a line feed
ENERGY_RECORD = 4 * FIELD + 1

Results = collections.namedtuple("Results", "energy gradient hessian")


class Check(collections.namedtuple("Check", "mismatches unstated")):
    """What check() found: one line for each count that differs, one for
    each input that does not state its count in the usual place."""
    __slots__ = ()

    @property
    def status(self):
        """--check's exit status: 0 all agree, 1 a mismatch, 3 a count not stated."""
        if self.mismatches:
            return MISMATCH
        return NOT_STATED if self.unstated else AGREE


Counts = collections.namedtuple("Counts", "natoms order")

# Exit statuses of the command line.
AGREE, MISMATCH, BAD_CALL, NOT_STATED = 0, 1, 2, 3

_UNLOADED = object()
_numpy_module = _UNLOADED


def _numpy():
    """numpy, imported at the first array made (it costs more than a check
    of a small run); None where it is not installed."""
    global _numpy_module
    if _numpy_module is _UNLOADED:
        try:
            import numpy
        except ImportError:
            numpy = None
        _numpy_module = numpy
    return _numpy_module


def __getattr__(name):
    # gradpack_results.numpy: what read() makes its arrays with, or None.
    if name == "numpy":
        return _numpy()
    raise AttributeError("module %r has no attribute %r" % (__name__, name))

_INT32 = (-2 ** 31, 2 ** 31 - 1)
_INTEGER = re.compile(r"[+-]?[0-9]+\Z")
_REAL = re.compile(r"[+-]?([0-9]+\.[0-9]*|\.[0-9]+|[0-9]+(?=[eEdDqQ]))"
                   r"(?:[eEdDqQ][+-]?[0-9]+|[+-][0-9]+)?\Z")
_THREE_DIGIT_EXPONENT = re.compile(r"([0-9])([+-][0-9]{3})")


def count(value, what="count"):
    """A count as gradpack takes it from its argument: the first word of the
    text's first 80 characters, an integer as it is or a decimal cut toward
    zero, within 32 bits. Anything else raises ValueError naming `what`."""
    if isinstance(value, bool):
        raise ValueError("%s %r is not a number" % (what, value))
    if isinstance(value, int):
        number = value
    elif isinstance(value, float):
        if not math.isfinite(value):
            raise ValueError("%s %r is not a finite number" % (what, value))
        number = math.trunc(value)
    else:
        text = str(value)
        word = re.split(r"[ \t,/]", text[:80].lstrip(" \t"), maxsplit=1)[0]
        if not word:
            raise ValueError("%s %r is empty" % (what, text))
        if _INTEGER.match(word):
            number = int(word)
        elif _REAL.match(word):
            mantissa_exponent = re.sub(r"[dDqQ]", "e", word)
            if not re.search(r"[eE]", mantissa_exponent):
                # A sign-only exponent: 1.5+1 is 15.
                mantissa_exponent = re.sub(r"(.)([+-][0-9]+)\Z", r"\1e\2", mantissa_exponent)
            real = float(mantissa_exponent)
            if not math.isfinite(real):
                raise ValueError("%s %r lies outside the 32-bit range" % (what, text))
            number = math.trunc(real)
        else:
            raise ValueError("%s %r is neither an integer nor a decimal number" % (what, text))
    if not _INT32[0] <= number <= _INT32[1]:
        raise ValueError("%s %r lies outside the 32-bit range" % (what, value))
    return number


def record_count(natoms, order):
    """The records of a complete results file for these counts."""
    natoms = count(natoms, "atom count")
    order = count(order, "derivative order")
    if order != 2:
        return 1 + max(natoms, 0)
    if natoms <= 0:
        return 5
    return 1 + natoms + 2 + 3 * natoms + natoms * (3 * natoms + 1) // 2


def _field_value(text):
    """One field: '  0.123456789010D-01', '  0.100000000000-100' (a
    three-digit exponent has no letter), 'Infinity', '-Infinity', 'NaN'."""
    stripped = text.strip()
    if stripped in ("Infinity", "-Infinity", "NaN"):
        return float(stripped)
    if "D" in stripped:
        return float(stripped.replace("D", "E"))
    if len(stripped) > 4 and stripped[-4] in "+-":
        return float(stripped[:-4] + "E" + stripped[-4:])
    raise ValueError("field %r is no gradpack field" % text)


def _record_fields(text, first_record):
    """The values of whole three-field records, one field at a time: the
    slow and exact path, which also says where a record is wrong."""
    values = []
    for k in range(0, len(text), RECORD):
        record = text[k:k + RECORD]
        number = first_record + k // RECORD
        if len(record) != RECORD or record[-1] != "\n":
            raise ValueError("record %d is not three fields and a line feed" % number)
        try:
            values += [_field_value(record[i:i + FIELD]) for i in range(0, 3 * FIELD, FIELD)]
        except ValueError as failure:
            raise ValueError("record %d: %s" % (number, failure)) from None
    return values


def _convert_text(text, first_record):
    """The values of a run of whole three-field records, as a list."""
    records = len(text) // RECORD
    if len(text) == records * RECORD and text[RECORD - 1::RECORD] == "\n" * records:
        # Every field begins with a blank, so with the exponents rewritten
        # the fields stand apart by blanks.
        rewritten = text.replace("D", "E")
        if text.count("D") != 3 * records:
            # Some field has no D: a three-digit exponent, an infinity, a NaN.
            rewritten = _THREE_DIGIT_EXPONENT.sub(r"\1E\2", rewritten)
        words = rewritten.split()
        if len(words) == 3 * records:
            try:
                return list(map(float, words))
            except ValueError:
                pass
    return _record_fields(text, first_record)


_tables = None


def _convert_block(numpy, block, out, first_record):
    """Converts whole three-field records (bytes) into `out`, in place.
    A field of the usual shape is its twelve digits, an integer below
    2^53, times or divided by an exact power of ten up to 10^22: one
    correctly rounded operation, the value float() gives. Any other field
    takes the exact path one field at a time."""
    global _tables
    if _tables is None:
        _tables = (10.0 ** numpy.arange(11, -1, -1), 10.0 ** numpy.arange(0, 23))
    digit_weights, powers = _tables
    records = len(block) // RECORD
    cells = numpy.frombuffer(block, dtype=numpy.uint8).reshape(records, RECORD)
    if not (cells[:, RECORD - 1] == 10).all():
        bad = int(numpy.argmin(cells[:, RECORD - 1] == 10))
        raise ValueError("record %d is not three fields and a line feed" % (first_record + bad))
    fields = cells[:, :3 * FIELD].reshape(3 * records, FIELD)
    digits = fields[:, 4:16] - 48
    exponent_digits = fields[:, 18:20] - 48
    usual = ((fields[:, 0] == 32) & ((fields[:, 1] == 32) | (fields[:, 1] == 45)) &
             (fields[:, 2] == 48) & (fields[:, 3] == 46) & (fields[:, 16] == 68) &
             ((fields[:, 17] == 43) | (fields[:, 17] == 45)) &
             (digits <= 9).all(axis=1) & (exponent_digits <= 9).all(axis=1))
    exponent = exponent_digits[:, 0].astype(numpy.int64) * 10 + exponent_digits[:, 1]
    exponent = numpy.where(fields[:, 17] == 45, -exponent, exponent) - 12
    usual &= numpy.abs(exponent) <= 22
    exponent = numpy.where(usual, exponent, 0)
    significand = digits @ digit_weights
    scale = powers[numpy.abs(exponent)]
    values = numpy.where(exponent >= 0, significand * scale, significand / scale)
    numpy.copysign(values, numpy.where(fields[:, 1] == 45, -1.0, 1.0), out=values)
    out[:] = values
    for index in numpy.flatnonzero(~usual):
        text = fields[index].tobytes().decode("ascii", "replace")
        try:
            out[index] = _field_value(text)
        except ValueError as failure:
            raise ValueError("record %d: %s" % (first_record + index // 3, failure)) from None


def _size_mismatch(path, handle, natoms, order, expected, size):
    handle.seek(0)
    records = 0
    length = 0
    last = b"\n"
    while True:
        block = handle.read(1 << 20)
        if not block:
            break
        records += block.count(b"\n")
        length += len(block)
        last = block[-1:]
    what = "%d expected for %d atoms at order %d (%d bytes)" % (expected, natoms, order, size)
    if last != b"\n":
        return ValueError("%s: the last record has no line feed (%d bytes, %d line feeds; %s)"
                          % (path, length, records, what))
    return ValueError("%s: %d records (%d bytes), %s" % (path, records, length, what))


def _read_whole(path, handle, size, first_record, at):
    """size bytes from the results file, which may be a pipe; `at` bytes
    were read before them."""
    block = handle.read(size)
    while len(block) < size:
        more = handle.read(size - len(block))
        if not more:
            raise ValueError("%s: the file ends before record %d is whole (after %d bytes)"
                             % (path, first_record + len(block) // RECORD, at + len(block)))
        block += more
    return block


def _results_size(natoms, order):
    """The records and bytes of a complete results file."""
    n = max(natoms, 0)
    records = record_count(natoms, order)
    if order == 2 and n == 0:
        # The energy, two polarizability records and two empty records.
        return records, ENERGY_RECORD + 2 * RECORD + 2
    return records, ENERGY_RECORD + (records - 1) * RECORD


def read(path, natoms, order, full=False):
    """The energy, gradient and (at order 2) Hessian of a complete results
    file of a run with these counts, as a Results tuple."""
    natoms = count(natoms, "atom count")
    order = count(order, "derivative order")
    numpy = _numpy()
    n = max(natoms, 0)
    m = 3 * n
    expected, size = _results_size(natoms, order)
    body_records = expected - 1
    if order == 2 and n == 0:
        body_records = 2  # the polarizability records; two empty records follow
    name = os.fspath(path)
    with open(path, "rb") as handle:
        regular = stat.S_ISREG(os.fstat(handle.fileno()).st_mode)
        if regular and os.fstat(handle.fileno()).st_size != size:
            raise _size_mismatch(name, handle, natoms, order, expected, size)
        energy_record = _read_whole(name, handle, ENERGY_RECORD, 1, 0)
        if energy_record[-1:] != b"\n":
            raise ValueError("%s: record 1 is not four fields and a line feed" % name)
        energy = _field_value(energy_record[:FIELD].decode("ascii", "replace"))
        block_records = 1 << 14
        try:
            if numpy is not None:
                body = numpy.empty(3 * body_records)
                for first in range(0, body_records, block_records):
                    records = min(block_records, body_records - first)
                    _convert_block(numpy, _read_whole(name, handle, records * RECORD, 2 + first,
                                                      ENERGY_RECORD + first * RECORD),
                                   body[3 * first:3 * (first + records)], 2 + first)
            else:
                body = []
                for first in range(0, body_records, block_records):
                    records = min(block_records, body_records - first)
                    text = _read_whole(name, handle, records * RECORD, 2 + first,
                                       ENERGY_RECORD + first * RECORD).decode("ascii", "replace")
                    body += _convert_text(text, 2 + first)
        except ValueError as failure:
            if str(failure).startswith(name + ": "):
                raise
            raise ValueError("%s: %s" % (name, failure)) from None
        if order == 2 and n == 0 and _read_whole(name, handle, 2, 4, size - 2) != b"\n\n":
            raise ValueError("%s: records 4 and 5 are not empty" % name)
        if handle.read(1):
            raise ValueError("%s: more than the %d records of %d atoms at order %d (%d bytes)"
                             % (name, expected, natoms, order, size))
    gradient_end = 3 * n
    if numpy is not None:
        gradient = body[:gradient_end].reshape(n, 3).copy()
    else:
        gradient = [body[k:k + 3] for k in range(0, gradient_end, 3)]
    hessian = None
    if order == 2:
        triangle = body[gradient_end + 6 + 9 * n:] if n > 0 else body[:0]
        del body
        hessian = _full(numpy, triangle, m) if full else triangle
    return Results(energy, gradient, hessian)


def _full(numpy, triangle, m):
    """The symmetric matrix of a packed lower triangle."""
    if numpy is not None:
        matrix = numpy.empty((m, m))
        for i in range(m):
            row = triangle[i * (i + 1) // 2:(i + 1) * (i + 2) // 2]
            matrix[i, :i + 1] = row
            matrix[:i, i] = row[:i]
        return matrix
    rows = [triangle[i * (i + 1) // 2:(i + 1) * (i + 2) // 2] for i in range(m)]
    for i in range(m):
        rows[i] += [rows[j][i] for j in range(i + 1, m)]
    return rows


class CountNotStated(ValueError):
    """An input does not state its count where the usual layout has it."""


def _stated_atoms(directory):
    path = os.path.join(directory, "mol.engrad")
    with open(path, "rb") as engrad:
        lines = [engrad.readline() for _ in range(4)]
    text = lines[3].decode("ascii", "replace").strip()
    if not _INTEGER.match(text):
        raise CountNotStated("%s: line 4 does not state an atom count (it reads %r)" % (path, text))
    return int(text)


def _stated_rows(directory):
    """3N as mol.hess states it; None for a mol.hess that is no regular file
    (a FIFO that another program feeds: reading it would take the bytes
    from the run they are meant for)."""
    path = os.path.join(directory, "mol.hess")
    if not stat.S_ISREG(os.stat(path).st_mode):
        return None
    with open(path, "rb") as hess:
        for line in hess:
            if line.rstrip(b"\r\n").rstrip(b" ") == b"$hessian":
                text = hess.readline().decode("ascii", "replace").strip()
                if not _INTEGER.match(text):
                    raise CountNotStated("%s: the line after $hessian does not state 3N (it reads %r)"
                                         % (path, text))
                return int(text)
    raise CountNotStated("%s: no line $hessian" % path)


def _records_in(path):
    records = 0
    with open(path, "rb") as results:
        while True:
            block = results.read(1 << 20)
            if not block:
                return records
            records += block.count(b"\n")


def check(directory, natoms, order, results=None):
    """Compares the counts with those that the inputs in `directory` state
    (line 4 of mol.engrad; at order 2 the line after $hessian in mol.hess,
    unless mol.hess is no regular file) and, when `results` is given (a name
    relative to `directory`), with the records of that results file.
    Returns Check(mismatches, unstated): one line for each count that
    differs, and one for each input that does not state its count in the
    usual place; its .status is --check's. OSError when an input cannot be
    read, ValueError for a count that gradpack would refuse."""
    natoms = count(natoms, "atom count")
    order = count(order, "derivative order")
    mismatches = []
    unstated = []
    try:
        stated = _stated_atoms(directory)
        if stated != natoms:
            mismatches.append("atom count: mol.engrad line 4 says %d, given %d" % (stated, natoms))
    except CountNotStated as failure:
        unstated.append(str(failure))
    if order == 2:
        try:
            stated = _stated_rows(directory)
            if stated is not None and stated != 3 * natoms:
                mismatches.append("Hessian rows: mol.hess says %d after $hessian, given %d atoms (%d rows)"
                                  % (stated, natoms, 3 * natoms))
        except CountNotStated as failure:
            unstated.append(str(failure))
    if results is not None:
        records = _records_in(os.path.join(directory, results))
        expected = record_count(natoms, order)
        if records != expected:
            mismatches.append("records: %s holds %d, %d expected for %d atoms at order %d"
                              % (results, records, expected, natoms, order))
    return Check(mismatches, unstated)


class CountsDisagree(ValueError):
    """The inputs state counts that do not fit each other."""


def counts(directory):
    """The counts to run gradpack with in `directory`: Counts(natoms, order),
    the atom count that line 4 of mol.engrad states and the highest order the
    folder allows: 2 where mol.hess states 3N rows after $hessian (or is no
    regular file, fed by another program), 1 where there is no mol.hess.
    CountNotStated where an input does not state its count, CountsDisagree
    where mol.hess states other rows, OSError where an input cannot be read."""
    natoms = _stated_atoms(directory)
    try:
        rows = _stated_rows(directory)
    except FileNotFoundError:
        return Counts(natoms, 1)
    if rows is not None and rows != 3 * max(natoms, 0):
        raise CountsDisagree("%s: mol.hess says %d rows after $hessian, mol.engrad line 4 says %d atoms "
                             "(%d rows)" % (directory, rows, natoms, 3 * max(natoms, 0)))
    return Counts(natoms, 2)


def _check_list(lines, list_name, err):
    """--check-all: every run of the list checked; returns the highest status."""
    worst = AGREE
    for number, line in enumerate(lines, 1):
        if not line.strip():
            continue
        words = line.rstrip("\r\n").rsplit(None, 3)
        where = "%s:%d" % (list_name, number)
        if len(words) != 4 or not words[0].strip():
            err.write("gradpack_results: %s: not FOLDER RESULTS-FILE ATOM-COUNT DERIVATIVE-ORDER: %r\n"
                      % (where, line.rstrip("\r\n")))
            worst = max(worst, BAD_CALL)
            continue
        folder, results, natoms, order = words
        folder = folder.strip()
        try:
            found = check(folder, natoms, order, results)
        except OSError as failure:
            err.write("gradpack_results: %s: %s\n" % (folder, failure))
            worst = max(worst, BAD_CALL)
            continue
        except ValueError as failure:
            err.write("gradpack_results: %s: %s\n" % (where, failure))
            worst = max(worst, BAD_CALL)
            continue
        for mismatch in found.mismatches:
            err.write("gradpack_results: %s: %s\n" % (folder, mismatch))
        for line_unstated in found.unstated:
            err.write("gradpack_results: %s\n" % line_unstated)
        worst = max(worst, found.status)
    return worst


USAGE = """\
usage: python3 -m gradpack_results [--json] [--full] FILE ATOM-COUNT DERIVATIVE-ORDER
       python3 -m gradpack_results --check DIR ATOM-COUNT DERIVATIVE-ORDER [RESULTS-FILE]
       python3 -m gradpack_results --check-all LIST
       python3 -m gradpack_results --counts DIR

Prints the values of a gradpack results file: 'energy E', 'gradient K X Y Z'
for each atom, and at order 2 'hessian I ...' with the first I values of row I
(--full: all of them). --json writes one JSON object instead: energy, gradient
(a list of [x, y, z]) and hessian (a list of rows, or null below order 2);
Infinity, -Infinity and NaN are written as those strings (meant for small
runs: at 1000 atoms the document is 81 MB). Status 0, or 1 for a file that
does not hold the records of those counts.

--check compares the counts with those the inputs in DIR state (line 4 of
mol.engrad; at order 2 the line after $hessian in mol.hess) and with the
records of RESULTS-FILE (relative to DIR) when given. Status 0 when all
agree, 1 with one line for each mismatch, 3 when an input does not state its
count where the usual layout has it (and nothing differs).

--check-all checks many runs in one call: LIST (- for standard input) holds
one line per run, FOLDER RESULTS-FILE ATOM-COUNT DERIVATIVE-ORDER (the
results file relative to its folder). One line for each mismatch as --check
prints them, each naming its folder; status 0 when every run agrees, else
the highest of the runs' statuses (2 for a bad line or an unreadable file).

--counts prints 'ATOM-COUNT DERIVATIVE-ORDER' for the run in DIR: the atom
count that mol.engrad states and the highest order the folder allows (2
where mol.hess states 3N rows, or is a FIFO, which is not read; 1 without
mol.hess), so that 'gradpack out.txt $(python3 -m gradpack_results --counts
DIR)' runs it. Nothing printed with status 1 (mol.hess states other rows) or
3 (an input does not state its count).

Status 2: a bad call (an unknown option, a refused count) or a file that
cannot be read.
"""


def _json_number(value):
    if math.isnan(value):
        return "NaN"
    if math.isinf(value):
        return "Infinity" if value > 0 else "-Infinity"
    return value


def _as_list(values):
    return values.tolist() if hasattr(values, "tolist") else values


def _rows(hessian, full):
    if hessian is None:
        return []
    values = _as_list(hessian)
    if full:
        return values
    m = int((math.isqrt(8 * len(values) + 1) - 1) // 2)
    return [values[i * (i + 1) // 2:(i + 1) * (i + 2) // 2] for i in range(m)]


def _print_values(results, full, as_json, out):
    gradient = _as_list(results.gradient)
    rows = _rows(results.hessian, full)
    if as_json:
        document = {
            "energy": _json_number(results.energy),
            "gradient": [[_json_number(v) for v in xyz] for xyz in gradient],
            "hessian": None if results.hessian is None else [[_json_number(v) for v in row] for row in rows],
        }
        json.dump(document, out, allow_nan=False)
        out.write("\n")
        return
    out.write("energy %r\n" % results.energy)
    for atom, xyz in enumerate(gradient, 1):
        out.write("gradient %d %s\n" % (atom, " ".join(map(repr, xyz))))
    for row, values in enumerate(rows, 1):
        out.write("hessian %d %s\n" % (row, " ".join(map(repr, values))))


# The options that take the place of reading a file, with the words each takes.
_MODES = {"--check": (3, 4), "--check-all": (1,), "--counts": (1,)}


def _run(argv, out, err):
    options = []
    words = []
    arguments = iter(argv)
    for word in arguments:
        if word in ("-h", "--help"):
            out.write(USAGE)
            return AGREE
        if word == "--":
            words += arguments
        elif word.startswith("--"):
            options.append(word)
        else:
            words.append(word)
    unknown = [o for o in options if o not in ("--json", "--full") and o not in _MODES]
    modes = [o for o in options if o in _MODES]
    mode = modes[0] if modes else None
    if unknown or (mode and (len(options) != 1 or len(words) not in _MODES[mode])) or \
            (not mode and len(words) != 3):
        err.write("gradpack_results: %s\n" % ("unknown option " + unknown[0] if unknown else "wrong arguments"))
        err.write(USAGE.split("\n\n")[0] + "\n")
        return BAD_CALL
    if mode == "--check-all":
        try:
            if words[0] == "-":
                return _check_list(sys.stdin, "-", err)
            with open(words[0]) as runs:
                return _check_list(runs, words[0], err)
        except OSError as failure:
            err.write("gradpack_results: %s\n" % failure)
            return BAD_CALL
    if mode == "--counts":
        try:
            found = counts(words[0])
        except CountNotStated as failure:
            err.write("gradpack_results: %s\n" % failure)
            return NOT_STATED
        except CountsDisagree as failure:
            err.write("gradpack_results: %s\n" % failure)
            return MISMATCH
        except OSError as failure:
            err.write("gradpack_results: %s\n" % failure)
            return BAD_CALL
        out.write("%d %d\n" % found)
        out.flush()
        return AGREE
    try:
        natoms = count(words[1], "atom count")
        order = count(words[2], "derivative order")
        if mode == "--check":
            found = check(words[0], natoms, order, words[3] if len(words) == 4 else None)
        else:
            results = read(words[0], natoms, order, full="--full" in options)
    except OSError as failure:
        err.write("gradpack_results: %s\n" % failure)
        return BAD_CALL
    except ValueError as failure:
        err.write("gradpack_results: %s\n" % failure)
        if mode or str(failure).startswith(("atom count", "derivative order")):
            return BAD_CALL
        return MISMATCH
    if mode == "--check":
        for line in found.mismatches + found.unstated:
            err.write("gradpack_results: %s\n" % line)
        return found.status
    _print_values(results, "--full" in options, "--json" in options, out)
    out.flush()
    return AGREE


def main(argv=None):
    """The command line; returns the exit status."""
    try:
        return _run(sys.argv[1:] if argv is None else argv, sys.stdout, sys.stderr)
    except BrokenPipeError:
        # The reader went away (| head): no more to say. Standard output is
        # pointed at the null device so that its flush at exit finds no pipe.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return AGREE


if __name__ == "__main__":
    sys.exit(main())
