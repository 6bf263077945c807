#!/usr/bin/env python3
"""Turns benchmark JSON output into the table of ratios.

    ratio_table.py [LINUX.json ...] [--dll [LABEL=]DLL.json ...] ...

The Linux files come from the Google Benchmark programs (brindlex_bench,
brindlex_registry_bench), the --dll files from brindlex_dll_bench (a DLL
under Wine), which writes the same JSON form. Each --dll is a column of its
own (the 32-bit and the 64-bit DLL side by side), headed LABEL; several
files after one --dll are runs of one build, pooled. Every figure is divided by its
floor or baseline from the same run and the same process. With repetitions
each figure ran several times; the table uses the median of the repetitions
(for a figure that times each of its runs, of each repetition's median run)
and shows the spread (coefficient of variation, stddev / mean) of the
noisier of the two figures. Where a figure and its floor are timed in
alternation within each repetition (a new thread's parse and its floor; the
steady parses and queries, in batches that take turns), the row is the
median of the repetitions' ratios, with those ratios' spread. Exits non-zero when a figure a column needs is
missing; it never judges the numbers.
"""
import json
import re
import statistics
import sys

NANOSECONDS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(paths):
    """run name -> list of repetitions (dicts with real_time in ns)."""
    runs = {}
    for path in paths:
        with open(path, encoding="utf-8") as handle:
            report = json.load(handle)
        for run in report["benchmarks"]:
            if run.get("run_type") != "iteration" or run.get("error_occurred"):
                continue
            name = re.sub(r"/(real_time|manual_time|iterations:\d+)", "", run["run_name"])
            run = dict(run)
            # The cases that time each of their runs give the median of
            # them too, which a run that waited for a core does not move.
            if "median_ns" in run:
                run["real_time"] = run["median_ns"]
            else:
                run["real_time"] = run["real_time"] * NANOSECONDS[run.get("time_unit", "ns")]
            runs.setdefault(name, []).append(run)
            # The floor such a case timed beside it, in the same
            # repetitions: a figure of its own, NAME:floor.
            if "floor_median_ns" in run:
                runs.setdefault(name + ":floor", []).append(
                    {"real_time": run["floor_median_ns"]})
    return runs


class Figures:
    def __init__(self, runs):
        self.runs = runs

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


# (what is compared, subject, floor or baseline, goal on Linux, goal for the
# DLL, whether the DLL's run has the figures)
TIME_ROWS = [
    ("parse, maximal block (65535 bytes, 255 tags), same tags / walk-and-copy floor",
     "parse/maximal/library_vs_walk_copy", "parse/maximal/library_vs_walk_copy:floor",
     "<= 1.2", "<= 1.5", True),
    ("parse, maximal block, tags change every parse / walk-and-copy floor",
     "parse/alternating/library_vs_walk_copy", "parse/alternating/library_vs_walk_copy:floor",
     "<= 1.5", "<= 1.6", True),
    ("parse, maximal block, same tags / malloc-per-value floor",
     "parse/maximal/library_vs_malloc_per_value",
     "parse/maximal/library_vs_malloc_per_value:floor", "<= 1.25", "", True),
    ("parse, maximal block, tags change every parse / malloc-per-value floor",
     "parse/alternating/library_vs_malloc_per_value",
     "parse/alternating/library_vs_malloc_per_value:floor", "", "", True),
    ("parse, small block (10 tags of 16 bytes) / malloc-per-value floor",
     "parse/small/library_vs_malloc_per_value", "parse/small/library_vs_malloc_per_value:floor",
     "<= 1.0", "", True),
    ("new thread: start + first parse / start + walk-and-copy, maximal block",
     "new_thread_parse/maximal/entries/1", "new_thread_parse/maximal/entries/1:floor",
     "<= 1.5", "", True),
    ("new thread: start + first parse / start + walk-and-copy, 20 tags of 16 bytes",
     "new_thread_parse/tags20/entries/1", "new_thread_parse/tags20/entries/1:floor",
     "<= 1.5", "", True),
    ("new thread, timed alone inside it: first parse / one malloc and copy a value, maximal block",
     "first_parse_alone/maximal", "first_parse_alone/maximal:floor", "<= 1.3", "", True),
    ("new thread, timed alone inside it: first parse / one malloc and copy a value, 20 tags",
     "first_parse_alone/tags20", "first_parse_alone/tags20:floor", "<= 1.5", "<= 1.5", True),
    ("new thread, timed alone inside it: first query pair / bare map pair, maximal block",
     "first_query_alone/maximal", "first_query_alone/maximal:floor", "", "", True),
    ("new thread, timed alone inside it: first query pair / bare map pair, 20 tags",
     "first_query_alone/tags20", "first_query_alone/tags20:floor", "", "", True),
    ("new thread: start + first parse / start + walk-and-copy, 20 tags, 10,000 entries",
     "new_thread_parse/tags20/entries/10000", "new_thread_parse/tags20/entries/10000:floor",
     "", "", False),
    ("new thread: start + first parse, 20 tags, 10,000 entries / 1 entry",
     "new_thread_parse/tags20/entries/10000", "new_thread_parse/tags20/entries/1", "", "", False),
    ("new thread's first query, 10,000 entries / 1 entry",
     "new_thread_query/entries/10000", "new_thread_query/entries/1", "<= 1.05", "", False),
    ("query pair (size, then data), 255 tags / bare map pair",
     "query/maximal/library_vs_map", "query/maximal/library_vs_map:floor", "<= 0.5", "<= 0.7", True),
    ("query pair, small block / bare map pair",
     "query/small/library_vs_map", "query/small/library_vs_map:floor", "", "", True),
    ("query pair, 255 tags / 1 tag",
     "query/maximal/library_vs_one_tag", "query/maximal/library_vs_one_tag:floor",
     "<= 1.15", "", True),
    ("query pair, 255 tags / one inlined find and copy",
     "query/maximal/library_vs_find", "query/maximal/library_vs_find:floor", "", "", True),
    ("query pair, small block / one inlined find and copy",
     "query/small/library_vs_find", "query/small/library_vs_find:floor", "", "", True),
]

# Figures whose time is shown as it is, for comparing builds.
ABSOLUTE_ROWS = [
    ("parse, maximal block, same tags", "parse/maximal/library_vs_walk_copy", True),
    ("walk-and-copy, maximal block", "parse/maximal/library_vs_walk_copy:floor", True),
    ("parse, maximal block, tags change every parse", "parse/alternating/library_vs_walk_copy",
     True),
    ("parse, small block", "parse/small/library_vs_malloc_per_value", True),
    ("new thread: start + first parse, maximal block", "new_thread_parse/maximal/entries/1", True),
    ("new thread: start + walk-and-copy, maximal block",
     "new_thread_parse/maximal/entries/1:floor", True),
    ("new thread: start + first parse, 20 tags", "new_thread_parse/tags20/entries/1", True),
    ("new thread: start + walk-and-copy, 20 tags", "new_thread_parse/tags20/entries/1:floor", True),
    ("new thread, timed alone: first parse, maximal block", "first_parse_alone/maximal", True),
    ("new thread, timed alone: malloc and copy a value, maximal block",
     "first_parse_alone/maximal:floor", True),
    ("new thread, timed alone: first parse, 20 tags", "first_parse_alone/tags20", True),
    ("new thread, timed alone: malloc and copy a value, 20 tags",
     "first_parse_alone/tags20:floor", True),
    ("new thread, timed alone: first query pair, maximal block", "first_query_alone/maximal", True),
    ("new thread, timed alone: first query pair, 20 tags", "first_query_alone/tags20", True),
    ("new thread, timed alone: bare map pair, 20 tags", "first_query_alone/tags20:floor", True),
    ("new thread: start + first parse, 20 tags, 10,000 entries",
     "new_thread_parse/tags20/entries/10000", False),
    ("query pair, 255 tags", "query/maximal/library_vs_map", True),
    ("bare map pair, 255 tags", "query/maximal/library_vs_map:floor", True),
    ("query pair, 1 tag", "query/maximal/library_vs_one_tag:floor", True),
    ("new thread's first query", "new_thread_query/entries/1", True),
    ("new thread's first query, 10,000 entries", "new_thread_query/entries/10000", False),
]


def ratio(figures, subject, floor):
    if floor == subject + ":floor":
        # Timed in alternation within each repetition: the median of the
        # repetitions' ratios, and their spread.
        ratios = [s / f for s, f in zip(figures._values(subject, "real_time"),
                                        figures._values(floor, "real_time"))]
        value = statistics.median(ratios)
        noise = statistics.stdev(ratios) / statistics.mean(ratios) if len(ratios) > 1 else 0.0
    else:
        value = figures.median(subject) / figures.median(floor)
        noise = max(figures.cv(subject), figures.cv(floor))
    return f"{value:.2f}", f"{noise:.1%}"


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
        rows.append([
            f"{what}, {threads} threads: efficiency {own:.2f} vs baseline {base:.2f}"
            f" (throughput x{throughput:.2f} of baseline's)",
            f"{own / base:.2f}", f"{max(own_noise, base_noise):.1%}",
            goal if threads == goal_threads else ""])
    return rows


def print_table(header, rows):
    widths = [max(len(row[i]) for row in rows + [header]) for i in range(len(header))]
    def line(cells):
        return "| " + " | ".join(cell.ljust(width) for cell, width in zip(cells, widths)) + " |"
    print(line(header))
    print("|" + "|".join("-" * (width + 2) for width in widths) + "|")
    for row in rows:
        print(line(row))


def main(linux_paths, dll_columns):
    linux = Figures(load(linux_paths)) if linux_paths else None
    dlls = [(label, Figures(load(paths))) for label, paths in dll_columns]

    header = ["measure"]
    if linux:
        header += ["Linux", "noise (cv)", "goal"]
    for label, _ in dlls:
        header += [label, "noise (cv)", "goal"]
    rows = []
    for label, subject, floor, linux_goal, dll_goal, on_dll in TIME_ROWS:
        if not linux and not on_dll:
            continue
        row = [label]
        if linux:
            row += [*ratio(linux, subject, floor), linux_goal]
        for _, dll in dlls:
            row += [*ratio(dll, subject, floor), dll_goal] if on_dll else ["-", "", ""]
        rows.append(row)
    if linux:
        scaling = (scaling_rows(linux, "query pairs", "query_threads/maximal/library",
                                "query_threads/maximal/map", 8, ">= 0.95") +
                   scaling_rows(linux, "maximal parses", "parse_threads/maximal/library",
                                "parse_threads/maximal/malloc_per_value", 0, ""))
        for row in scaling:
            rows.append(row + ["-", "", ""] * len(dlls))
    print_table(header, rows)

    print()
    header = ["figure (median)"] + (["Linux"] if linux else []) + [label for label, _ in dlls]
    rows = []
    for label, name, on_dll in ABSOLUTE_ROWS:
        if not linux and not on_dll:
            continue
        row = [label]
        if linux:
            row.append(f"{linux.median(name) / 1000:.3f} us")
        for _, dll in dlls:
            row.append(f"{dll.median(name) / 1000:.3f} us" if on_dll else "-")
        rows.append(row)
    print_table(header, rows)


def parse_arguments(arguments):
    """The Linux files, and the DLL columns as (label, files): every --dll
    opens a column, named by LABEL= in front of its first file or else
    "DLL under Wine"; the files after it, up to the next --dll, are pooled
    into it."""
    linux_paths, dll_columns = [], []
    for argument in arguments:
        if argument == "--dll":
            dll_columns.append([None, []])
        elif dll_columns:
            column = dll_columns[-1]
            if column[0] is None and not column[1] and "=" in argument:
                column[0], argument = argument.split("=", 1)
            column[1].append(argument)
        else:
            linux_paths.append(argument)
    dll_columns = [(label or "DLL under Wine", paths) for label, paths in dll_columns]
    if any(not paths for _, paths in dll_columns) or (not linux_paths and not dll_columns):
        sys.exit("usage: ratio_table.py [LINUX.json ...] [--dll [LABEL=]DLL.json ...] ...")
    return linux_paths, dll_columns


if __name__ == "__main__":
    try:
        main(*parse_arguments(sys.argv[1:]))
    except KeyError as missing:
        sys.exit(f"ratio_table.py: {missing.args[0]}")
