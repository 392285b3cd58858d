#!/usr/bin/env python3
"""Draws the assembly benchmark's CSV (written by assembly_bench --csv) as
one picture: WRITE and READ throughput per engine and size, with the min-max
range of the runs, and the time per part against the number of parts on log
axes.

    plot_benchmark.py [results.csv] [benchmark.png]

Defaults: docs/benchmark-results.csv and docs/benchmark.png beside this
script's folder. Needs matplotlib (Debian: python3-matplotlib).
"""

import csv
import sys
from collections import defaultdict
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend comes first)

ENGINE_ORDER = ["KOVAHxmXML", "libxml2", "pugixml", "tinyxml2", "Xerces-C", "expat"]


def load(path):
    """Gives {(engine, op): {parts: (median, min, max, bytes)}} and the peaks."""
    timings = defaultdict(dict)
    peaks = {}
    with open(path, newline="") as handle:
        for row in csv.DictReader(handle):
            parts = int(row["parts"])
            size = int(row["file_bytes"])
            if row["op"] == "peak":
                peaks[row["engine"]] = (int(row["peak_bytes"]), size)
                continue
            timings[(row["engine"], row["op"])][parts] = (
                float(row["median_s"]), float(row["min_s"]), float(row["max_s"]), size)
    return timings, peaks


def engines_in(timings):
    present = {engine for engine, _ in timings}
    ordered = [e for e in ENGINE_ORDER if e in present]
    return ordered + sorted(present - set(ordered))


def throughput_panel(axis, timings, engines, op, colours):
    sizes = sorted({n for (e, o), series in timings.items() if o == op for n in series})
    shown = [e for e in engines if (e, op) in timings]
    width = 0.8 / max(1, len(shown))
    for index, engine in enumerate(shown):
        series = timings[(engine, op)]
        xs, heights, low, high = [], [], [], []
        for position, parts in enumerate(sizes):
            if parts not in series:
                continue
            median, fastest, slowest, size = series[parts]
            mbps = size / 1e6 / median
            xs.append(position + (index - (len(shown) - 1) / 2) * width)
            heights.append(mbps)
            low.append(mbps - size / 1e6 / slowest)
            high.append(size / 1e6 / fastest - mbps)
        axis.bar(xs, heights, width, yerr=[low, high], capsize=2, label=engine, color=colours[engine])
    axis.set_xticks(range(len(sizes)))
    axis.set_xticklabels([f"{n:,}" for n in sizes])
    axis.set_xlabel("parts")
    axis.set_ylabel("MB/s (median; bars: min-max)")
    axis.set_title(f"{op.upper()} throughput")
    axis.grid(axis="y", alpha=0.3)


def scaling_panel(axis, timings, engines, colours):
    for engine in engines:
        for op, style in (("read", "-"), ("write", "--")):
            series = timings.get((engine, op))
            if not series:
                continue
            sizes = sorted(series)
            per_part = [series[n][0] / n * 1e9 for n in sizes]
            axis.plot(sizes, per_part, style, marker="o", color=colours[engine], label=f"{engine} {op.upper()}")
    axis.set_xscale("log")
    axis.set_yscale("log")
    axis.set_xlabel("parts")
    axis.set_ylabel("ns per part (median)")
    axis.set_title("Time per part (solid: READ, dashed: WRITE)")
    axis.grid(which="both", alpha=0.3)
    axis.legend(fontsize="x-small", ncol=2)


def main(argv):
    here = Path(__file__).resolve().parent.parent
    source = Path(argv[1]) if len(argv) > 1 else here / "docs" / "benchmark-results.csv"
    target = Path(argv[2]) if len(argv) > 2 else here / "docs" / "benchmark.png"
    timings, peaks = load(source)
    if not timings:
        print(f"{source}: no timings", file=sys.stderr)
        return 1
    engines = engines_in(timings)
    palette = plt.get_cmap("tab10")
    colours = {engine: palette(index % 10) for index, engine in enumerate(engines)}

    figure, axes = plt.subplots(1, 3, figsize=(18, 5.5))
    throughput_panel(axes[0], timings, engines, "write", colours)
    throughput_panel(axes[1], timings, engines, "read", colours)
    handles, labels = axes[1].get_legend_handles_labels()
    figure.legend(handles, labels, loc="upper center", ncol=len(labels), fontsize="small")
    scaling_panel(axes[2], timings, engines, colours)
    if peaks:
        largest = max(parts for series in timings.values() for parts in series)
        note = "Peak memory reading {:,} parts, x file size: ".format(largest) + ", ".join(
            f"{e} {peaks[e][0] / peaks[e][1]:.1f}" for e in engines if e in peaks)
        figure.text(0.5, 0.01, note, ha="center", fontsize="small")
    figure.tight_layout(rect=(0, 0.04, 1, 0.93))
    figure.savefig(target, dpi=110)
    print(f"wrote {target}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
