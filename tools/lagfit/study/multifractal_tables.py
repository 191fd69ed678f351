#!/usr/bin/env python3
"""The tables of the multifractal study from its rows (multifractal_study.sh).

    python3 tools/lagfit/study/multifractal_tables.py ROWS.csv [ROWS.csv ...] [--signed SIGNED.csv ...]

Every rate comes with its count and the Wilson 95 % band. The truth of each
cell: fBm zeta(q) = q H, lambda2 0; a walk of independent steps zeta(q) =
q / 2 (its law's), lambda2 0; an MRW zeta(q) = q / 2 + lambda2 q (2 - q) / 2.
"""
import csv
import math
import sys


def wilson(k, n):
    if n == 0:
        return "-"
    z = 1.959963984540054
    p = k / n
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    half = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    return "%.0f %% (%d/%d; %.0f to %.0f %%)" % (100 * p, k, n, 100 * (centre - half),
                                                 100 * (centre + half))


def number(v):
    try:
        return float(v)
    except ValueError:
        return math.nan


def read(paths):
    rows = []
    for path in paths:
        with open(path) as f:
            rows.extend(csv.DictReader(f))
    return rows


def cells_of(rows):
    out = {}
    for r in rows:
        out.setdefault(r["cell"], []).append(r)
    return out


def truth_lambda(cell):
    return float(cell[3:].split("-")[0]) if cell.startswith("mrw") else 0.0


def truth_zeta(cell, q):
    if cell.startswith("mrw"):
        lam = truth_lambda(cell)
        return q / 2 + lam * q * (2 - q) / 2
    if cell.startswith("fbm"):
        return q * int(cell[3:5]) / 10
    return None  # other walks: no reported coverage


def quantile(sorted_values, p):
    if not sorted_values:
        return math.nan
    h = (len(sorted_values) - 1) * p
    lo = math.floor(h)
    hi = min(lo + 1, len(sorted_values) - 1)
    return sorted_values[lo] + (h - lo) * (sorted_values[hi] - sorted_values[lo])


def null_table(cells):
    print("| cell | series | called multifractal | every null rejects | fBm rejects | "
          "shuffled rejects | fGn-marginal rejects | short memory |")
    print("|---|---|---|---|---|---|---|---|")
    for name, rows in cells.items():
        n = len(rows)
        count = lambda f: sum(1 for r in rows if f(r))
        print("| %s | %d | %s | %s | %s | %s | %s | %s |" % (
            name, n, wilson(count(lambda r: r["claimed"] == "1"), n),
            wilson(count(lambda r: number(r["p"]) <= 0.05), n),
            wilson(count(lambda r: number(r["p_fbm"]) <= 0.05), n),
            wilson(count(lambda r: number(r["p_shuffled"]) <= 0.05), n),
            wilson(count(lambda r: number(r["p_marginal"]) <= 0.05), n),
            wilson(count(lambda r: r["short_memory"] == "1"), n)))


def lambda_table(cells):
    print("| cell | series | called multifractal | lambda2 of the orders withheld | "
          "magnitudes' lambda2: bias / RMSE | its interval covers | median width / "
          "estimates' 95 % range | orders' lambda2 RMSE | MF-DFA-1 RMSE | leaders' c2 RMSE |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for name, rows in cells.items():
        if not name.startswith("mrw"):
            continue
        lam = truth_lambda(name)
        n = len(rows)
        est = [number(r["lambda2_mag"]) for r in rows]
        err = [e - lam for e in est]
        rmse = lambda v: math.sqrt(sum(x * x for x in v) / len(v)) if v else math.nan
        covered = sum(1 for r in rows if number(r["lo"]) <= lam <= number(r["hi"]))
        widths = sorted(number(r["hi"]) - number(r["lo"]) for r in rows)
        spread = quantile(sorted(est), 0.975) - quantile(sorted(est), 0.025)
        sf = [number(r["lambda2_sf"]) - lam for r in rows if not math.isnan(number(r["lambda2_sf"]))]
        dfa = [number(r["dfa"]) - lam for r in rows]
        lead = [number(r["leaders"]) - lam for r in rows]
        print("| %s | %d | %s | %s | %+.4f / %.4f | %s | %.4f / %.4f = %.2f | %.4f (%d) | %.4f | %.4f |" % (
            name, n, wilson(sum(1 for r in rows if r["claimed"] == "1"), n),
            wilson(sum(1 for r in rows if r["heavy_tails"] == "1"), n),
            sum(err) / n, rmse(err), wilson(covered, n), quantile(widths, 0.5), spread,
            quantile(widths, 0.5) / spread, rmse(sf), len(sf), rmse(dfa), rmse(lead)))


def zeta_table(cells):
    print("| cell | q = 1 | q = 2 | q = 3 | q = 4 | q = 5 | q = 6 |")
    print("|---|---|---|---|---|---|---|")
    for name, rows in cells.items():
        if truth_zeta(name, 1) is None:
            continue
        line = "| %s" % name
        for q in range(1, 7):
            t = truth_zeta(name, q)
            have = [r for r in rows if not math.isnan(number(r["zlo%d" % q]))]
            k = sum(1 for r in have if number(r["zlo%d" % q]) <= t <= number(r["zhi%d" % q]))
            flagged = sum(1 for r in rows if r["flag%d" % q] == "1")
            line += " | " + wilson(k, len(have)) + (" {%d flagged}" % flagged if flagged else "")
        print(line + " |")


def signed_table(cells):
    print("| cell | series | sign of q = 3 claimed | sign of q = 1 claimed | either |")
    print("|---|---|---|---|---|")
    for name, rows in cells.items():
        n = len(rows)
        s3 = sum(1 for r in rows if r["sign3"] != "0")
        s1 = sum(1 for r in rows if r["sign1"] != "0")
        either = sum(1 for r in rows if r["sign3"] != "0" or r["sign1"] != "0")
        print("| %s | %d | %s | %s | %s |" % (name, n, wilson(s3, n), wilson(s1, n),
                                             wilson(either, n)))


def main(argv):
    paths, signed, into = [], [], None
    for a in argv[1:]:
        if a == "--signed":
            into = signed
            continue
        (into if into is not None else paths).append(a)
    cells = cells_of(read(paths))
    cells = dict(sorted(cells.items()))
    print("## Called multifractal (every null rejecting at 5 %, no short memory)\n")
    null_table({k: v for k, v in cells.items() if not k.startswith("mrw")})
    print("\n## Power and lambda2 on multifractal random walks (N = 10^5)\n")
    lambda_table(cells)
    print("\n## Coverage of the 95 % zeta(q) intervals\n")
    zeta_table(cells)
    if signed:
        print("\n## --signed: a sign claimed (p <= 0.05 against random signs and against symmetric fGn)\n")
        signed_table(dict(sorted(cells_of(read(signed)).items())))
    seconds = [number(r["seconds"]) for rows in cells.values() for r in rows]
    print("\n%d series, %.0f s of one core in all" % (len(seconds), sum(seconds)))


if __name__ == "__main__":
    main(sys.argv)
