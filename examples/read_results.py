#!/usr/bin/env python3
"""Reads a gradpack results file back into Python floats.

    from read_results import read_results
    energy, gradient, hessian = read_results("water.out", 3, 2)

gradient is a list of (x, y, z) per atom; hessian is the lower triangle,
row by row: hessian[i] holds the i + 1 values of row i + 1 (empty when the
order is not 2).  Give the atom count and the derivative order of the run
that wrote the file: the file alone does not tell them (5 records are 4 atoms
at order 1, or 0 atoms at order 2).  Read a file only after gradpack exited
with status 0; an incomplete file raises ValueError.

As a script, prints the values one to a line:

    python3 read_results.py FILE ATOM-COUNT DERIVATIVE-ORDER
"""
import sys

FIELD = 20


def field_value(text):
    """One 20-character field: '  0.123456789010D-01', '  0.100000000000-100'
    (a three-digit exponent has no letter), 'Infinity', '-Infinity', 'NaN'."""
    text = text.strip()
    if text in ("Infinity", "-Infinity", "NaN"):
        return float(text)
    if "D" in text:
        return float(text.replace("D", "E"))
    return float(text[:-4] + "E" + text[-4:])


def record_values(line, count, number):
    if len(line) != count * FIELD:
        raise ValueError("record %d: %d characters, expected %d" % (number, len(line), count * FIELD))
    return [field_value(line[i:i + FIELD]) for i in range(0, len(line), FIELD)]


def read_results(path, natoms, order):
    """(energy, gradient, hessian) from a complete results file of a run with
    these counts."""
    natoms = max(natoms, 0)
    m = 3 * natoms
    with open(path, "r", encoding="ascii", newline="\n") as results:
        lines = results.read().split("\n")
    if lines[-1] != "":
        raise ValueError("the last record has no line feed")
    lines.pop()
    if order == 2:
        # Energy, gradient, two polarizability records, 3N dipole-derivative
        # records, the Hessian; no atoms leaves two empty records at the end.
        expected = 1 + natoms + 2 + m + natoms * (m + 1) // 2 if natoms > 0 else 5
    else:
        expected = 1 + natoms
    if len(lines) != expected:
        raise ValueError("%d records, expected %d for %d atoms at order %d"
                         % (len(lines), expected, natoms, order))
    energy = record_values(lines[0], 4, 1)[0]
    gradient = [tuple(record_values(lines[k], 3, k + 1)) for k in range(1, natoms + 1)]
    hessian = []
    if order == 2 and natoms > 0:
        first = 1 + natoms + 2 + m
        stream = []
        for k in range(first, len(lines)):
            stream += record_values(lines[k], 3, k + 1)
        for row in range(m):
            start = row * (row + 1) // 2
            hessian.append(stream[start:start + row + 1])
    return energy, gradient, hessian


def main(argv):
    if len(argv) != 4:
        sys.stderr.write("usage: read_results.py FILE ATOM-COUNT DERIVATIVE-ORDER\n")
        return 2
    try:
        energy, gradient, hessian = read_results(argv[1], int(argv[2]), int(argv[3]))
    except (OSError, ValueError) as failure:
        sys.stderr.write("read_results.py: %s: %s\n" % (argv[1], failure))
        return 1
    print("energy", repr(energy))
    for atom, xyz in enumerate(gradient, 1):
        print("gradient", atom, *map(repr, xyz))
    for row, values in enumerate(hessian, 1):
        print("hessian", row, *map(repr, values))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
