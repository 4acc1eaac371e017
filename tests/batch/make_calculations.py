"""Writes finished calculations for the batch test, and the results files
they must give, computed here from the values: each field the value
correctly rounded to twelve significant digits.

    make_calculations.py CALCS-DIR LIST EXPECTED-DIR

Folders calc-01 ... calc-36 of 1 to 9 atoms and orders 1 and 2, in LIST in their order (a
tab and 2 after the one that asks for order 2 without a mol.hess). Every
folder gets EXPECTED-DIR/NAME.out, the results file of its counts (for the
folder whose mol.hess is a FIFO: of a regular mol.hess written later, see
--hess). --hess FOLDER writes that folder's mol.hess as a regular file.
"""
import os
import sys

# name, atoms, derivative order (2: a mol.hess), what is special
SPECIAL = {5: "missing-hess", 11: "wrong-count", 14: "fifo"}
CALCULATIONS = [("calc-%02d" % k, 1 + (7 * k) % 9, 2 if k % 3 else 1) for k in range(1, 37)]


def value(seed):
    """Values of two-digit exponents, either sign, 17 digits."""
    magnitude = ((seed * 2654435761) % 10 ** 17 + 10 ** 16) / 10 ** 17
    return (-1) ** seed * magnitude * 10.0 ** (seed % 9 - 5)


def field(v):
    if v == 0:
        return "  0.000000000000D+00"
    digits, exponent = ("%.11e" % abs(v)).split("e")
    return "%s0.%sD%+03d" % (" -" if v < 0 else "  ", digits.replace(".", ""), int(exponent) + 1)


def records(values, per):
    return "".join("".join(field(v) for v in values[k:k + per]) + "\n" for k in range(0, len(values), per))


def inputs(k, natoms):
    energy = value(1000 * k)
    gradient = [value(1000 * k + 1 + i) for i in range(3 * natoms)]
    m = 3 * natoms
    hessian = [[0.0] * m for _ in range(m)]
    for i in range(m):
        for j in range(i + 1):
            hessian[i][j] = hessian[j][i] = value(1000 * k + 500 + i * m + j)
    return energy, gradient, hessian


def engrad_text(natoms, energy, gradient):
    lines = ["#", "# Number of atoms", "#", "%4d" % natoms, "#", "# The current total energy in Eh", "#",
             "%25.16E" % energy, "#", "# The current gradient in Eh/bohr", "#"]
    lines += ["%25.16E" % g for g in gradient]
    return "\n".join(lines) + "\n"


def hess_text(hessian, rows_stated):
    m = len(hessian)
    lines = ["", "$hessian", str(rows_stated)]
    for first in range(0, m, 5):
        columns = range(first, min(first + 5, m))
        lines.append(" " * 7 + "".join("%25d" % c for c in columns))
        for row in range(m):
            lines.append("%7d" % row + "".join("%25.16E" % hessian[row][c] for c in columns))
    return "\n".join(lines + ["", "$end", ""])


def expected(natoms, order, energy, gradient, hessian):
    text = records([energy, 0.0, 0.0, 0.0], 4) + records(gradient, 3)
    if order == 2:
        m = len(hessian)
        triangle = [hessian[i][j] for i in range(m) for j in range(i + 1)]
        text += records([0.0] * 6, 3) + records([0.0] * (9 * natoms), 3) + records(triangle, 3)
    return text


def main(calcs, listing, expected_dir, hess_only=None):
    with open(listing, "w") as names:
        for k, (name, natoms, order) in enumerate(CALCULATIONS, 1):
            folder = os.path.join(calcs, name)
            energy, gradient, hessian = inputs(k, natoms)
            special = SPECIAL.get(k)
            if hess_only is not None:
                if name == hess_only:
                    os.remove(os.path.join(folder, "mol.hess"))
                    with open(os.path.join(folder, "mol.hess"), "w") as f:
                        f.write(hess_text(hessian, 3 * natoms))
                continue
            os.makedirs(folder)
            with open(os.path.join(folder, "mol.engrad"), "w") as f:
                f.write(engrad_text(natoms, energy, gradient))
            if special == "fifo":
                os.mkfifo(os.path.join(folder, "mol.hess"))
            elif order == 2 and special != "missing-hess":
                with open(os.path.join(folder, "mol.hess"), "w") as f:
                    f.write(hess_text(hessian, 3 * natoms + (3 if special == "wrong-count" else 0)))
            names.write(folder + ("\t2" if special == "missing-hess" else "") + "\n")
            with open(os.path.join(expected_dir, name + ".out"), "w") as f:
                f.write(expected(natoms, order, energy, gradient, hessian))


if __name__ == "__main__":
    if sys.argv[1] == "--hess":
        main(sys.argv[2], os.devnull, None, sys.argv[3])
    else:
        main(*sys.argv[1:4])
