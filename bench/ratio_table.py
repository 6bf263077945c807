#!/usr/bin/env python3
"""Turns Google Benchmark JSON output into the table of ratios.

Every figure is divided by its floor or baseline from the same run. With
--benchmark_repetitions each benchmark ran several times; the table uses the
median of the repetitions and shows the spread (coefficient of variation,
stddev / mean) of the noisier of the two figures. Exits non-zero when a
figure the table needs is missing; it never judges the numbers.
"""
import json
import re
import statistics
import sys


def load(paths):
    """run name -> list of repetitions (dicts of real_time, items_per_second)."""
    runs = {}
    for path in paths:
        with open(path, encoding="utf-8") as handle:
            report = json.load(handle)
        for run in report["benchmarks"]:
            if run.get("run_type") != "iteration" or run.get("error_occurred"):
                continue
            name = re.sub(r"/(real_time|manual_time|iterations:\d+)", "", run["run_name"])
            runs.setdefault(name, []).append(run)
    return runs


class Figures:
    def __init__(self, runs):
        self.runs = runs

    def has(self, name):
        return name in self.runs

    def _values(self, name, key):
        if name not in self.runs:
            raise KeyError(f"no figure for {name}")
        return [run[key] for run in self.runs[name]]

    def median(self, name, key="real_time"):
        return statistics.median(self._values(name, key))

    def cv(self, name, key="real_time"):
        values = self._values(name, key)
        if len(values) < 2:
            return 0.0
        return statistics.stdev(values) / statistics.mean(values)

    def threads(self, prefix):
        counts = []
        for name in self.runs:
            match = re.fullmatch(re.escape(prefix) + r"/threads:(\d+)", name)
            if match:
                counts.append(int(match.group(1)))
        return sorted(counts)


def time_row(figures, label, subject, floor, goal):
    ratio = figures.median(subject) / figures.median(floor)
    noise = max(figures.cv(subject), figures.cv(floor))
    return (label, f"{ratio:.2f}", goal, f"{noise:.1%}")


def efficiency(figures, prefix, threads):
    key = "items_per_second"
    one = figures.median(f"{prefix}/threads:1", key)
    at = figures.median(f"{prefix}/threads:{threads}", key)
    noise = max(figures.cv(f"{prefix}/threads:1", key), figures.cv(f"{prefix}/threads:{threads}", key))
    return at / (threads * one), noise


def scaling_rows(figures, what, subject, baseline, goal_threads, goal):
    """Scaling efficiency (throughput at T / (T x throughput at 1)) of the
    subject divided by the baseline's, for every thread count above 1."""
    rows = []
    counts = figures.threads(subject)
    if not counts or counts != figures.threads(baseline):
        raise KeyError(f"no matching thread counts for {subject} and {baseline}")
    for threads in counts:
        if threads == 1:
            continue
        own, own_noise = efficiency(figures, subject, threads)
        base, base_noise = efficiency(figures, baseline, threads)
        throughput = (figures.median(f"{subject}/threads:{threads}", "items_per_second") /
                      figures.median(f"{baseline}/threads:{threads}", "items_per_second"))
        rows.append((
            f"{what}, {threads} threads: efficiency {own:.2f} vs baseline {base:.2f}"
            f" (throughput x{throughput:.2f} of baseline's)",
            f"{own / base:.2f}",
            goal if threads == goal_threads else "",
            f"{max(own_noise, base_noise):.1%}"))
    return rows


def main(paths):
    figures = Figures(load(paths))
    rows = [
        time_row(figures, "parse, maximal block (65535 bytes, 255 tags) / copy floor",
                 "parse/maximal/library", "parse/maximal/floor", "<= 1.25"),
        time_row(figures, "parse, small block (10 tags of 16 bytes) / copy floor",
                 "parse/small/library", "parse/small/floor", "<= 1.6"),
        time_row(figures, "parse, two maximal blocks with different tags in turn / copy floor",
                 "parse/alternating/library", "parse/alternating/floor", ""),
        time_row(figures, "query pair, maximal block / bare map pair",
                 "query/maximal/library", "query/maximal/map", "<= 1.15"),
        time_row(figures, "query pair, small block / bare map pair",
                 "query/small/library", "query/small/map", ""),
        time_row(figures, "query pair, maximal block / one inlined find and copy",
                 "query/maximal/library", "query/maximal/find", ""),
        time_row(figures, "query pair, small block / one inlined find and copy",
                 "query/small/library", "query/small/find", ""),
    ]
    rows += scaling_rows(figures, "query pairs", "query_threads/maximal/library",
                         "query_threads/maximal/map", 8, ">= 0.95")
    rows += scaling_rows(figures, "maximal parses", "parse_threads/maximal/library",
                         "parse_threads/maximal/floor", 0, "")
    rows.append(time_row(figures, "new thread's first query, 10,000 entries / 1 entry",
                         "new_thread_query/entries/10000", "new_thread_query/entries/1",
                         "<= 1.05"))

    header = ("measure", "ratio", "goal", "noise (cv)")
    widths = [max(len(row[i]) for row in rows + [header]) for i in range(len(header))]
    def line(cells):
        return "| " + " | ".join(cell.ljust(width) for cell, width in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (width + 2) for width in widths) + "|")
    for row in rows:
        print(line(row))


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: ratio_table.py RESULTS.json...")
    try:
        main(sys.argv[1:])
    except KeyError as missing:
        sys.exit(f"ratio_table.py: {missing.args[0]}")
