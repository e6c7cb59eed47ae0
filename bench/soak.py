#!/usr/bin/env python3
"""Soak of vistrel-batch over a simulated web of many .localhost hosts.

A threaded server on 127.0.0.1 answers every host name site-NNNN.localhost (the engine maps such
names to the loopback itself) and holds every response back 50-300 ms (the same delay for the
same URL in every run of one --seed). Most entries are pages of Debian's python3-doc; 5 % are
hostile: endless or trickling responses, a server that never answers, endless scripts (at once
or two seconds in), a page that loads itself again without end, memory hogs, pop-up storms,
dialogs, redirect loops, downloads, a gzip bomb, a 30000x30000 image, a 20,000-character URL and
a local file.

Reports the duration and rate, the memory (PSS) of the whole process tree and the program's open
files over time, the verdicts per kind of entry, whether every entry is in results.csv exactly
once and filed once in Good or Failed, whether every normal page is Good with its own title and a
thumbnail that is not blank (its difference hash not all zeros), whether any entry took longer
than the time-out plus a margin, whether the process count stayed flat and whether any process
outlived the run.
"""

import argparse
import csv
import html as markup
import os
import re
import random
import shutil
import struct
import sys
import tempfile
import time
import zlib
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402
import throughput  # noqa: E402

ENDLESS_CAP_S = 120  # no response of this server lasts longer, whoever is listening
TIMEOUT_MARGIN_S = 7  # what an entry may take beyond the time-out: the program's own 6 s, writing
FIXED_PAUSES_S = 4.5  # the fixed wait's own pauses around the page, before the scroll bars go
HOSTILE = ("stream", "trickle", "never", "hang", "late-hang", "refresh-loop", "memory-hog",
           "popup-storm", "dialogs", "beforeunload", "redirect-loop", "download", "gzip-bomb",
           "huge-image", "long-url", "local-file")


def html(title, body, head=""):
    return (f"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{title}</title>{head}"
            f"</head><body>{body}</body></html>").encode()


def png_chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def huge_png(side=30000):
    """A valid white 1-bit PNG of side x side pixels that is small on the wire."""
    row = b"\x00" + b"\xff" * ((side + 7) // 8)
    compressor = zlib.compressobj(9)
    data = b"".join(compressor.compress(row) for _ in range(side)) + compressor.flush()
    header = struct.pack(">IIBBBBB", side, side, 1, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", data) +
            png_chunk(b"IEND", b""))


def gzip_bomb(megabytes=512):
    """An HTML document of `megabytes` MB once unpacked, about a thousandth of that on the wire."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, 31)
    chunk = b"<p>" + b" " * (1 << 20) + b"</p>"
    return b"".join(compressor.compress(chunk) for _ in range(megabytes)) + compressor.flush()


class World:
    """The answers of the simulated web: /e/<i>/<page> is a corpus page, /e/<i>/hostile/<kind>
    a hostile one."""

    def __init__(self, root, stopping):
        self.static = benchlib.static_file_answer(root)
        self.stopping = stopping
        self.huge_png = huge_png()
        self.bomb = gzip_bomb()

    def __call__(self, handler):
        parts = handler.path.split("/", 3)  # "", "e", i, rest
        if len(parts) < 4 or parts[1] != "e":
            handler.send_body(b"<h1>Not found</h1>", status=404)
        elif parts[3].startswith("hostile/"):
            kind = parts[3][len("hostile/"):].split("?", 1)[0].split("/", 1)[0]
            getattr(self, "hostile_" + kind.replace("-", "_"), self.not_found)(handler)
        else:
            self.static(handler, "/" + parts[3])

    def not_found(self, handler):
        handler.send_body(b"<h1>Not found</h1>", status=404)

    def _endless(self, handler, piece, pause):
        handler.send_response(200)
        handler.send_header("Content-Type", "text/html; charset=utf-8")
        handler.end_headers()
        handler.wfile.write(b"<!DOCTYPE html><html><body>")
        deadline = time.monotonic() + ENDLESS_CAP_S
        while time.monotonic() < deadline and not self.stopping.is_set():
            handler.wfile.write(piece)
            handler.wfile.flush()
            if pause:
                time.sleep(pause)

    def hostile_stream(self, handler):
        self._endless(handler, b"<p>" + b"x" * 16384 + b"</p>\n", 0)

    def hostile_trickle(self, handler):
        self._endless(handler, b"x", 0.5)

    def hostile_never(self, handler):
        self.stopping.wait(ENDLESS_CAP_S)

    def hostile_hang(self, handler):
        handler.send_body(html("Hang", "<h1>Hangs</h1><script>for (;;) {}</script>"))

    def hostile_late_hang(self, handler):
        handler.send_body(html("Late hang", (
            "<h1>Hangs later</h1><script>setTimeout(function () { for (;;) {} }, 2000);</script>")))

    def hostile_refresh_loop(self, handler):
        handler.send_body(html("Refresh loop", "<h1>Loads itself again</h1>",
                               '<meta http-equiv="refresh" content="0">'))

    def hostile_memory_hog(self, handler):
        handler.send_body(html("Memory hog", (
            "<h1>Memory hog</h1><script>var held = []; var timer = setInterval(function () {"
            " if (held.length * 32 >= 2048) { clearInterval(timer); return; }"
            " held.push(new Uint8Array(32 << 20).fill(1)); }, 10);</script>")))

    def hostile_popup_storm(self, handler):
        handler.send_body(html("Pop-up storm", (
            "<h1>Opens windows without end</h1><script>"
            "function storm(n) { for (var i = 0; i < n; ++i)"
            " window.open('popup-target?storm=' + i, '_blank'); }"
            " storm(200); setInterval(function () { storm(20); }, 10);</script>")))

    def hostile_popup_target(self, handler):
        handler.send_body(html("Pop-up", "<h1>A window the storm opened</h1>"))

    def hostile_dialogs(self, handler):
        handler.send_body(html("Dialogs", (
            "<script>for (var i = 0; i < 1000; ++i) { alert(i); confirm(i); prompt(i, i); }"
            "</script>")))

    def hostile_beforeunload(self, handler):
        handler.send_body(html("Before unload", (
            "<script>addEventListener('beforeunload', e => { e.preventDefault();"
            " e.returnValue = 'stay'; return 'stay'; });</script>")))

    def hostile_redirect_loop(self, handler):
        handler.send_body(b"", status=302, headers=[("Location", handler.path)])

    def hostile_download(self, handler):
        handler.send_body(b"x" * 1024, "application/octet-stream",
                          headers=[("Content-Disposition", 'attachment; filename="soak.bin"')])

    def hostile_gzip_bomb(self, handler):
        handler.send_body(self.bomb, headers=[("Content-Encoding", "gzip")])

    def hostile_huge_image(self, handler):
        if handler.path.endswith("/image.png"):
            handler.send_body(self.huge_png, "image/png")
        else:
            handler.send_body(html("Huge image", '<img src="huge-image/image.png">'))

    def hostile_long_url(self, handler):
        handler.send_body(html("Long URL", "<h1>A page with a long address</h1>"))


def entry_url(i, kind, page, hosts, port, local_folder):
    host = f"site-{i % hosts:04d}.localhost:{port}"
    if kind is None:
        return f"http://{host}/e/{i}/{page}"
    if kind == "local-file":
        # A file of this machine's own, one per entry so each has a name of its own.
        path = os.path.join(local_folder, f"private-{i}.txt")
        with open(path, "w") as f:
            f.write("a file of this machine, not to be loaded from a list\n")
        # With a host, so it is an entry to be refused rather than one skipped for having none.
        return "file://localhost" + path
    url = f"http://{host}/e/{i}/hostile/{kind}"
    return url + "?" + "q" * 20000 if kind == "long-url" else url


def make_list(count, pages, hosts, port, hostile_share, kinds, seed, local_folder):
    """(url, kind) per entry; kind is None for a normal page."""
    rng = random.Random(seed)
    entries = []
    for i in range(count):
        kind = rng.choice(kinds) if rng.random() < hostile_share else None
        entries.append((entry_url(i, kind, pages[i % len(pages)], hosts, port, local_folder),
                        kind))
    return entries


def read_results(path):
    with open(path, encoding="utf-8-sig", newline="") as f:
        return list(csv.DictReader(f))


def corpus_title(root, page):
    with open(os.path.join(root, page), encoding="utf-8", errors="replace") as f:
        found = re.search(r"<title>(.*?)</title>", f.read(), re.S | re.I)
    return " ".join(markup.unescape(found.group(1)).split()) if found else ""


def spoiled_pages(entries, rows, titles):
    """The normal pages that are not Good, carry another page's title or have a blank thumbnail
    (a single colour gives a difference hash of zeros), each with what is wrong."""
    spoiled = []
    for row in rows:
        url = row["entry"]
        if kind_of_row(entries, row) is not None:
            continue
        title = " ".join(row["title"].split())
        if row["outcome"] != "Good":
            spoiled.append((url, f"{row['outcome']}: {row['reason']}"))
        elif title != titles[url]:
            spoiled.append((url, f"title {title!r}, not {titles[url]!r}"))
        elif not row["phash"].strip("0"):
            spoiled.append((url, "blank thumbnail"))
    return spoiled


def margin_s(options):
    return TIMEOUT_MARGIN_S + (FIXED_PAUSES_S if "fixed" in options else 0)


def slow_entries(rows, timeout_s, margin):
    """The rows whose entry took longer than the time-out plus the margin."""
    limit = (timeout_s + margin) * 1000
    return [row for row in rows if int(row["total_ms"] or 0) > limit]


def process_counts(run, rows, share=0.1):
    """The median and the most processes beyond one per lane over the first and over the last
    tenth of the run's entries: lanes added as the load eases bring their own renderers, a leak
    does not go away. The lanes at a sample are those of the entry that finished last before it
    (rows are written in finishing order); the most counts a renderer that is still ending while
    its lane's next one starts, so only the medians are compared."""
    total = max(run.done, 1)
    lanes = [int(row["lanes"] or 1) for row in rows]

    def beyond_lanes(sample):
        return sample.processes - (lanes[min(sample.done, len(lanes)) - 1] if lanes else 0)

    first = sorted(beyond_lanes(s) for s in run.samples if 0 < s.done <= total * share)
    last = sorted(beyond_lanes(s) for s in run.samples if s.done >= total * (1 - share))
    median = lambda xs: xs[len(xs) // 2] if xs else 0  # noqa: E731
    return (median(first), max(first, default=0)), (median(last), max(last, default=0))


def check_results(entries, rows, out):
    """Rows are matched to entries by line: results.csv shortens very long entries."""
    listed = Counter(range(1, len(entries) + 1))
    reported = Counter(int(row["line"]) for row in rows)
    missing = sum((listed - reported).values())
    extra = sum((reported - listed).values())
    twice = sum(1 for n in reported.values() if n > 1)
    outcomes = Counter(row["outcome"] for row in rows)
    by_kind = Counter((kind_of_row(entries, row) or "page", row["outcome"]) for row in rows)
    files = {sub: len(os.listdir(os.path.join(out, sub)))
             if os.path.isdir(os.path.join(out, sub)) else 0 for sub in ("Good", "Failed")}
    return missing, extra, twice, outcomes, by_kind, files


def kind_of_row(entries, row):
    line = int(row["line"])
    return entries[line - 1][1] if 1 <= line <= len(entries) else "?"


def flatness(run, share=0.1):
    """Median tree PSS (MB) of the first and of the last tenth of the run's entries."""
    total = max(run.done, 1)
    first = sorted(s.pss_kb for s in run.samples if 0 < s.done <= total * share)
    last = sorted(s.pss_kb for s in run.samples if s.done >= total * (1 - share))
    median = lambda xs: xs[len(xs) // 2] / 1024 if xs else 0  # noqa: E731
    return median(first), median(last)


def report(args, entries, titles, run, out):
    print(f"\n{len(entries)} entries ({sum(1 for _, k in entries if k)} hostile),"
          f" {args.pages_at_once or 'default'} pages at once; exit status {run.status};"
          f" {run.seconds:.0f} s, {run.pages_per_minute():.1f} pages/min")
    print("\nMemory of the process tree and open files of the program over the run:")
    benchlib.print_timeline(run, args.every)
    first, last = flatness(run)
    print(f"peak PSS {run.peak_pss_mb:.0f} MB; median PSS over the first tenth {first:.0f} MB,"
          f" over the last tenth {last:.0f} MB;"
          f" fds {min((s.fds for s in run.samples if s.done), default=0)}"
          f"-{max((s.fds for s in run.samples), default=0)}")
    results = os.path.join(out, "results.csv")
    if not os.path.isfile(results):
        print("results.csv is missing")
        return 1
    rows = read_results(results)
    missing, extra, twice, outcomes, by_kind, files = check_results(entries, rows, out)
    print("\noutcomes in results.csv: " + ", ".join(f"{k} {v}" for k, v in outcomes.items()))
    print(f"files: Good {files['Good']}, Failed {files['Failed']}")
    print(f"entries missing from results.csv {missing}, not in the list {extra},"
          f" reported more than once {twice}")
    print(f"\n{'kind':<14} " + " ".join(f"{o:>7}" for o in sorted(outcomes)))
    for kind in ["page"] + [k for k in HOSTILE if any(kk == k for kk, _ in by_kind)]:
        print(f"{kind:<14} " + " ".join(f"{by_kind[(kind, o)]:>7}" for o in sorted(outcomes)))
    spoiled = spoiled_pages(entries, rows, titles)
    print(f"\nnormal pages spoiled: {len(spoiled)}")
    for url, why in spoiled:
        print(f"  {url}: {why}")
    margin = margin_s(args.options)
    slow = slow_entries(rows, args.timeout, margin)
    longest = max((int(row["total_ms"] or 0) for row in rows), default=0)
    print(f"entries longer than the time-out {args.timeout} s + {margin} s: {len(slow)};"
          f" the longest took {longest / 1000:.1f} s")
    for row in slow:
        print(f"  {row['total_ms']} ms {row['outcome']} {row['entry'][:100]}")
    (first_procs, first_most), (last_procs, last_most) = process_counts(run, rows)
    print(f"processes beyond one per lane: median {first_procs} (at most {first_most}) over the"
          f" first tenth, {last_procs} (at most {last_most}) over the last")
    left = run.left_running()
    print(f"processes left running after the program: {len(left)} {left if left else ''}")
    # 1 says that some entries failed, as hostile ones should.
    sound = (run.status in (0, 1) and not missing and not extra and not twice and not left and
             sum(files.values()) == len(entries) and not spoiled and not slow and
             last_procs <= first_procs)
    print("every entry exactly once, normal pages whole, in time, nothing left running" if sound
          else "NOT SOUND: see above")
    return 0 if sound else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--batch", default="build/src/cli/vistrel-batch",
                        help="the vistrel-batch binary (default %(default)s)")
    parser.add_argument("--entries", type=int, default=10000)
    parser.add_argument("--pages-at-once", type=int, default=4,
                        help="passed on as --pages-at-once; 0 leaves the option out, for a build"
                             " without it (default %(default)s)")
    parser.add_argument("--options", default="",
                        help="more vistrel-batch options, e.g. '--wait quick --engine chromium'")
    parser.add_argument("--timeout", type=int, default=10,
                        help="the time-out the program runs with, passed on as --timeout"
                             " (default %(default)s)")
    parser.add_argument("--hosts", type=int, default=500, help="site-NNNN.localhost names")
    parser.add_argument("--hostile-percent", type=float, default=5.0)
    parser.add_argument("--kinds", default=",".join(HOSTILE),
                        help="the hostile kinds to mix in (default: all of %(default)s)")
    parser.add_argument("--min-delay-ms", type=int, default=50)
    parser.add_argument("--max-delay-ms", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--every", type=int, default=500,
                        help="print memory and files per this many entries (default 500)")
    parser.add_argument("--corpus", help="the python3-doc html folder")
    parser.add_argument("--work", help="output folder (default: temporary, removed after)")
    args = parser.parse_args()
    kinds = [k for k in args.kinds.split(",") if k]
    unknown = set(kinds) - set(HOSTILE)
    if unknown:
        parser.error(f"unknown kinds: {', '.join(sorted(unknown))}")

    root = throughput.find_doc_root(args.corpus)
    pages = throughput.corpus_pages(root)
    work = args.work or tempfile.mkdtemp(prefix="vistrel-soak-")
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)

    def delay_ms(path):
        return random.Random(f"{args.seed}:{path}").randint(args.min_delay_ms, args.max_delay_ms)

    print("preparing the hostile answers ...", file=sys.stderr, flush=True)
    server = benchlib.Server(None, delay_ms)
    server.answer = World(root, server.stopping)
    with server:
        local_folder = os.path.join(work, "local")
        os.makedirs(local_folder, exist_ok=True)
        entries = make_list(args.entries, pages, args.hosts, server.port,
                            args.hostile_percent / 100, kinds, args.seed, local_folder)
        list_path = os.path.join(work, "list.txt")
        with open(list_path, "w") as f:
            f.write("\n".join(url for url, _ in entries) + "\n")
        command = [args.batch]
        if args.pages_at_once:
            command += ["--pages-at-once", str(args.pages_at_once)]
        command += (["--timeout", str(args.timeout)] + benchlib.split_options(args.options) +
                    ["--name", "full", "--jsonl", "--out", out, list_path])
        print(f"serving on 127.0.0.1:{server.port}; running: {' '.join(command[:-2])} ...",
              file=sys.stderr, flush=True)
        run = benchlib.Run(command, env=benchlib.loopback_environment(), interval=0.5,
                           stderr_path=os.path.join(work, "vistrel-batch.log"))
        run.start_and_wait()
        titles = {url: corpus_title(root, url.split("/", 5)[5]) for url, kind in entries
                  if kind is None}
        status = report(args, entries, titles, run, out)
    print(f"\noutput and the program's log in {work}")
    return status


if __name__ == "__main__":
    sys.exit(main())
