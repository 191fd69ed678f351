"""Markdown tables from the study's CSV rows (build/study-N.csv for the
interval, build/precision-N.csv for the estimators)."""
import csv, glob, math, os, sys
from collections import defaultdict

root = sys.argv[1] if len(sys.argv) > 1 else "build"

def rows(pattern):
    out = defaultdict(dict)  # (n, h) -> seed -> row (a rerun seed replaces)
    for path in glob.glob(os.path.join(root, pattern)):
        for r in csv.reader(open(path)):
            if len(r) < 13:
                continue  # a row still being written
            out[(int(r[0]), float(r[1]))][int(r[2])] = r
    return out

cov = rows("study-*.csv")
pre = rows("precision-*.csv")

print("| N | H | seeds | coverage | mean width | below / above | upper end at 1 | edge | old edge rule |")
print("|---|---|---|---|---|---|---|---|---|")
for (n, h) in sorted(cov):
    rs = list(cov[(n, h)].values())
    k = len(rs)
    low = [float(r[6]) for r in rs]; high = [float(r[7]) for r in rs]
    inside = sum(l <= h <= u for l, u in zip(low, high))
    below = sum(u < h for u in high); above = sum(l > h for l in low)
    clip = sum(int(r[9]) for r in rs); edge = sum(int(r[10]) or int(r[11]) for r in rs)
    old = sum(not (0.05 <= float(r[3]) <= 0.95) for r in rs)
    width = sum(u - l for l, u in zip(low, high)) / k
    print(f"| {n} | {h:.2f} | {k} | {100*inside/k:.0f} % | {width:.4f} | {below} / {above} | {clip} | {edge} | {old} |")

print()
print("| N | H | seeds | new: RMSE (bias) | OLS 1..10: RMSE (bias) | Whittle: RMSE (bias) | new / OLS 1..10 | new / Whittle |")
print("|---|---|---|---|---|---|---|---|")
for (n, h) in sorted(pre):
    rs = list(pre[(n, h)].values())
    def stat(i):
        e = [float(r[i]) - h for r in rs]
        return math.sqrt(sum(x * x for x in e) / len(e)), sum(e) / len(e)
    g, o, w = stat(3), stat(4), stat(5)
    print(f"| {n} | {h:.2f} | {len(rs)} | {g[0]:.4f} ({g[1]:+.4f}) | {o[0]:.4f} ({o[1]:+.4f}) | "
          f"{w[0]:.4f} ({w[1]:+.4f}) | {g[0]/o[0]:.2f} | {g[0]/w[0]:.2f} |")
