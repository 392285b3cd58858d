#!/usr/bin/env python3
"""Draws the assembly benchmark's CSV (written by assembly_bench --csv) as
one picture: the library's targets (its ratios to pugixml against their
bounds, its peak memory beside the peers'), WRITE and READ throughput per
engine and size with the min-max range of the runs, the time per part
against the number of parts on log axes, and the READ that follows other
work against the one that follows the engine's own under the two kept-memory
limits.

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

OURS = "KOVAHxmXML"
PEER = "pugixml"
ENGINE_ORDER = [OURS, "libxml2", PEER, "tinyxml2", "Xerces-C", "expat"]

# The bounds of the harness's targets table (bench/peers/AssemblyHarness.cpp).
RATIO_TARGETS = [
    ("read", "READ", 1.0),
    ("parse", "PARSE", 1.4),
    ("write", "WRITE", 1.0),
    ("fresh-parse", "fresh\nPARSE", 1.0),
    ("fresh-read", "fresh\nREAD", 1.0),
]
MEMORY_TARGETS = [("peak", "{:,}-part document\nx file size", 3.0), ("peak-text", "one {} MiB text\nx its length", 1.2)]
RESTORE_TARGET_NS = 220


def load(path):
    """Gives {(engine, op): {parts: (median, min, max, bytes)}} and
    {(engine, op): (bytes above the empty child, size, parts)}."""
    timings = defaultdict(dict)
    peaks = {}
    with open(path, newline="") as handle:
        for row in csv.DictReader(handle):
            parts = int(row["parts"])
            size = int(row["file_bytes"])
            if row["op"].startswith("peak"):
                above = int(row["peak_bytes"]) - int(row.get("baseline_bytes") or 0)
                peaks[(row["engine"], row["op"])] = (max(0, above), size, parts)
                continue
            timings[(row["engine"], row["op"])][parts] = (
                float(row["median_s"]), float(row["min_s"]), float(row["max_s"]), size)
    return timings, peaks


def engines_in(timings):
    present = {engine for engine, _ in timings}
    ordered = [e for e in ENGINE_ORDER if e in present]
    return ordered + sorted(present - set(ordered))


def annotate(axis, bars, values, fmt):
    for bar, value in zip(bars, values):
        axis.annotate(fmt.format(value), (bar.get_x() + bar.get_width() / 2, bar.get_height()),
                      ha="center", va="bottom", fontsize="x-small", xytext=(0, 1), textcoords="offset points")


def targets_panel(axis, timings):
    """The library's median over pugixml's per target and size; a red bar
    marks each target's bound. The library's second run (its other kept
    limit) stands beside the default's READ, hatched."""
    sizes = sorted({n for (e, o), series in timings.items() if e == OURS for n in series})
    second = sorted(e for e, op in timings if op == "read" and e.startswith(OURS) and e != OURS)
    groups = [(OURS, op, label, bound) for op, label, bound in RATIO_TARGETS
              if (OURS, op) in timings and (PEER, op) in timings]
    if second and (PEER, "read") in timings:
        groups.insert(1, (second[0], "read", "READ,\n" + second[0][len(OURS):].strip(), 1.0))
    width = 0.8 / max(1, len(sizes))
    palette = plt.get_cmap("Blues")
    for index, parts in enumerate(sizes):
        colour = palette(0.4 + 0.5 * index / max(1, len(sizes) - 1))
        for position, (engine, op, _, _) in enumerate(groups):
            ours, theirs = timings[(engine, op)].get(parts), timings[(PEER, op)].get(parts)
            if not (ours and theirs):
                continue
            value = ours[0] / theirs[0]
            bars = axis.bar([position + (index - (len(sizes) - 1) / 2) * width], [value], width, color=colour,
                            hatch="//" if engine != OURS else None, edgecolor="white" if engine != OURS else None,
                            label=f"{parts:,} parts" if position == 0 else None)
            annotate(axis, bars, [value], "{:.2f}")
    for position, (_, _, _, bound) in enumerate(groups):
        axis.hlines(bound, position - 0.45, position + 0.45, colors="red", linewidth=2,
                    label="target" if position == 0 else None)
    axis.set_xticks(range(len(groups)))
    axis.set_xticklabels([label for _, _, label, _ in groups], fontsize="small")
    axis.set_ylabel(f"{OURS} time / {PEER}'s (median)")
    axis.set_title(f"Targets: time against {PEER} (below the red line: met)")
    axis.grid(axis="y", alpha=0.3)
    axis.legend(fontsize="x-small")


def memory_panel(axis, peaks, colours):
    groups = [(op, label, bound) for op, label, bound in MEMORY_TARGETS if (OURS, op) in peaks]
    engines = [e for e in [OURS, PEER, "libxml2"] if any((e, op) in peaks for op, _, _ in groups)]
    width = 0.8 / max(1, len(engines))
    for index, engine in enumerate(engines):
        xs, values = [], []
        for position, (op, _, _) in enumerate(groups):
            if (engine, op) in peaks:
                above, size, _ = peaks[(engine, op)]
                xs.append(position + (index - (len(engines) - 1) / 2) * width)
                values.append(above / size)
        bars = axis.bar(xs, values, width, label=engine, color=colours.get(engine))
        annotate(axis, bars, values, "{:.2f}")
    labels = []
    for position, (op, label, bound) in enumerate(groups):
        _, size, parts = peaks[(OURS, op)]
        labels.append(label.format(parts) if op == "peak" else label.format(round(size / 1048576)))
        axis.hlines(bound, position - 0.45, position + 0.45, colors="red", linewidth=2,
                    label="target" if position == 0 else None)
    axis.set_yscale("log")
    axis.set_xticks(range(len(groups)))
    axis.set_xticklabels(labels)
    axis.set_ylabel("peak memory above an empty child / size")
    axis.set_title("Targets: peak memory of a read (below the red line: met)")
    axis.grid(axis="y", which="both", alpha=0.3)
    axis.legend(fontsize="x-small")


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
    axis.set_title(f"{op.upper()} throughput (second run of a pair)")
    axis.grid(axis="y", alpha=0.3)


def scaling_panel(axis, timings, engines, colours):
    styles = (("read", "-", "READ"), ("write", "--", "WRITE"), ("parse", ":", "PARSE"), ("restore", "-.", "RESTORE"))
    for engine in engines:
        for op, style, name in styles:
            series = timings.get((engine, op))
            if not series or (op in ("parse", "restore") and engine not in (OURS, PEER)):
                continue
            sizes = sorted(series)
            per_part = [series[n][0] / n * 1e9 for n in sizes]
            axis.plot(sizes, per_part, style, marker="o", markersize=3, color=colours[engine], label=f"{engine} {name}")
    if (OURS, "restore") in timings:
        axis.axhline(RESTORE_TARGET_NS, color="red", linewidth=1, label=f"RESTORE target {RESTORE_TARGET_NS} ns")
    axis.set_xscale("log")
    axis.set_yscale("log")
    axis.set_xlabel("parts")
    axis.set_ylabel("ns per part (median)")
    axis.set_title("Time per part (flat: linear)")
    axis.grid(which="both", alpha=0.3)
    axis.legend(fontsize="xx-small", ncol=4, loc="upper center", bbox_to_anchor=(0.5, -0.12))


def kept_panel(axis, timings, colours):
    """READ after the other engines' work against READ right after the
    engine's own, per part, for the library under both limits and pugixml."""
    engines = [e for e, op in timings if op == "read-first" and (e == PEER or e.startswith(OURS))]
    engines = sorted(set(engines), key=lambda e: (e != OURS, e == PEER, e))
    sizes = sorted({n for e in engines for n in timings[(e, "read-first")]})
    slots = [(e, op) for e in engines for op in ("read-first", "read")]
    width = 0.8 / max(1, len(slots))
    for index, (engine, op) in enumerate(slots):
        xs, values = [], []
        for position, parts in enumerate(sizes):
            entry = timings.get((engine, op), {}).get(parts)
            if entry:
                xs.append(position + (index - (len(slots) - 1) / 2) * width)
                values.append(entry[0] / parts * 1e9)
        first = op == "read-first"
        axis.bar(xs, values, width, color=colours[engine], alpha=0.45 if first else 1.0,
                 hatch="//" if first else None, label=f"{engine}, {'first' if first else 'second'}")
    axis.set_xticks(range(len(sizes)))
    axis.set_xticklabels([f"{n:,}" for n in sizes])
    axis.set_xlabel("parts")
    axis.set_ylabel("READ, ns per part (median)")
    axis.set_title("READ after other work (first) and right after its own (second)")
    axis.grid(axis="y", alpha=0.3)
    axis.legend(fontsize="xx-small")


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
    colours = {engine: palette(index % 10) for index, engine in enumerate(e for e in engines if e in ENGINE_ORDER)}
    # The library's second run (another kept limit) in a lighter blue.
    for engine in engines:
        colours.setdefault(engine, "#9ecae1" if engine.startswith(OURS) else "grey")
    # The main engines, without the library's second run.
    main_engines = [e for e in engines if e in ENGINE_ORDER or not e.startswith(OURS)]

    figure, axes = plt.subplots(2, 3, figsize=(19, 11))
    targets_panel(axes[0][0], timings)
    memory_panel(axes[0][1], peaks, colours)
    kept_panel(axes[0][2], timings, colours)
    throughput_panel(axes[1][0], timings, main_engines, "write", colours)
    throughput_panel(axes[1][1], timings, main_engines, "read", colours)
    handles, labels = axes[1][1].get_legend_handles_labels()
    axes[1][1].legend(handles, labels, fontsize="x-small", ncol=2)
    scaling_panel(axes[1][2], timings, main_engines, colours)
    figure.tight_layout()
    figure.savefig(target, dpi=100, bbox_inches="tight")
    print(f"wrote {target}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
