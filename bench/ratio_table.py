#!/usr/bin/env python3
"""Prints the ratios of one benchmark run and says which targets hold.

    ratio_table.py <benchmark JSON> [<peak-memory JSON lines>]

Every ratio compares two measurements of the same run: absolute times vary
too much between machines and moments to be compared with anything else.
With repetitions, the median of each benchmark is used.
"""
import json
import sys

UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
CHARSETS = ["UTF-8", "Shift_JIS"]
TYPICAL = ["version", "OnSecondChange", "OnGhostBoot5", "OnSetOriginalText2", "ghostpathlist50"]
# processRequest of the five-reference OnGhostBoot, publication included,
# against http-parser on the same header lines.
REQUEST_TARGETS = {("OnGhostBoot5", "UTF-8"): 2.0, ("OnGhostBoot5", "Shift_JIS"): 2.5}
FLAT_FROM, FLAT_TOLERANCE = 4096, 0.25
# Ten times the input: a linear path takes about 10 times longer, somewhat
# more where the working set leaves a cache level; a quadratic one about 100.
DECADE_LIMIT = 15.0
PEAK_MEMORY_LIMIT = 6.0


def load_times(path):
    with open(path, encoding="utf-8") as stream:
        report = json.load(stream)
    times, medians, errors = {}, {}, []
    for run in report["benchmarks"]:
        name = run.get("run_name", run["name"]).removesuffix("/manual_time")
        if run.get("error_occurred"):
            errors.append(f"{name}: {run.get('error_message', 'error')}")
            continue
        time_ns = run["real_time"] * UNIT_NS[run.get("time_unit", "ns")]
        if run.get("run_type") == "aggregate":
            if run.get("aggregate_name") == "median":
                medians[name] = time_ns
        else:
            times.setdefault(name, time_ns)
    times.update(medians)
    return times, errors


class Table:
    def __init__(self):
        self.rows = []
        self.misses = 0

    def section(self, title):
        self.rows.append(("", title, None, None))

    def row(self, label, ratio, limit=None, low=None):
        verdict = ""
        if ratio is not None and limit is not None:
            holds = ratio <= limit and (low is None or ratio >= low)
            verdict = "holds" if holds else "MISSED"
            self.misses += 0 if holds else 1
        target = ""
        if limit is not None:
            target = f"{low:.2f}..{limit:.2f}" if low is not None else f"<= {limit:g}"
        self.rows.append((label, ratio, target, verdict))

    def print(self):
        for label, ratio, target, verdict in self.rows:
            if target is None:
                print(f"\n{ratio}")
                continue
            shown = "n/a" if ratio is None else f"{ratio:8.2f}"
            print(f"  {label:<52} {shown:>8}  {target:<12} {verdict}")


def ratio(times, numerator, denominator):
    if numerator in times and denominator in times and times[denominator] > 0:
        return times[numerator] / times[denominator]
    return None


def typical_requests(table, times):
    table.section("processRequest (loaded plug-in, one messenger window) / peer on the same bytes")
    for request in TYPICAL:
        for charset in CHARSETS:
            suffix = f"{request}/{charset}"
            limit = REQUEST_TARGETS.get((request, charset))
            table.row(f"{suffix} / http_parser", ratio(times, f"request/{suffix}",
                                                      f"http_parser/{suffix}"), limit)
            table.row(f"{suffix} / decode+encode", ratio(times, f"request/{suffix}",
                                                        f"decode_encode/{suffix}"))
            table.row(f"{suffix} / decode alone", ratio(times, f"request/{suffix}",
                                                       f"decode_request/{suffix}"))
            table.row(f"{suffix} / memcpy", ratio(times, f"request/{suffix}", f"memcpy/{suffix}"))
            table.row(f"{suffix} decode alone / http_parser",
                      ratio(times, f"decode_request/{suffix}", f"http_parser/{suffix}"))
            table.row(f"{suffix} http_parser / memchr",
                      ratio(times, f"http_parser/{suffix}", f"memchr/{suffix}"))


def per_unit(times, family):
    """{parameter: time} of a family of benchmarks named family/<parameter>."""
    points = {}
    for name, time_ns in times.items():
        head, _, parameter = name.rpartition("/")
        if head == family and parameter.isdigit():
            points[int(parameter)] = time_ns
    return dict(sorted(points.items()))


def block_sizes(table, times):
    table.section(f"Time per byte / time per byte at {FLAT_FROM} bytes (flat within "
                  f"{FLAT_TOLERANCE:.0%} from {FLAT_FROM} bytes on)")
    for shape in ["paths", "longline"]:
        for charset in CHARSETS:
            points = per_unit(times, f"size/{shape}/{charset}")
            if FLAT_FROM not in points:
                continue
            base = points[FLAT_FROM] / FLAT_FROM
            for size, time_ns in points.items():
                limit = (1 + FLAT_TOLERANCE) if size >= FLAT_FROM else None
                low = (1 - FLAT_TOLERANCE) if size >= FLAT_FROM else None
                table.row(f"size/{shape}/{charset}/{size}", time_ns / size / base, limit, low)


def decades(table, times):
    table.section(f"Time for 10 n / time for n (linear: about 10, at most {DECADE_LIMIT:g}; "
                  "quadratic: about 100)")
    for family in ["references/request", "references/response", "ghosts/publication",
                   "ghosts/exit", "windows/publication"]:
        points = per_unit(times, family)
        for n, time_ns in points.items():
            if n * 10 in points:
                table.row(f"{family} {n * 10} / {n}", points[n * 10] / time_ns, DECADE_LIMIT)


def peak_memory(table, path):
    table.section("Peak memory of one request / its size")
    with open(path, encoding="utf-8") as stream:
        for line in stream:
            if line.strip():
                run = json.loads(line)
                label = f"{run['shape']}/{run['charset']}/{run['request_bytes']} bytes"
                table.row(label, run["ratio"], PEAK_MEMORY_LIMIT)


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return 2
    times, errors = load_times(argv[1])
    table = Table()
    typical_requests(table, times)
    block_sizes(table, times)
    decades(table, times)
    if len(argv) == 3:
        peak_memory(table, argv[2])
    table.print()
    for error in errors:
        print(f"error: {error}")
    print(f"\n{table.misses} target(s) missed, {len(errors)} benchmark error(s)")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
