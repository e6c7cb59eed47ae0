#!/usr/bin/env python3
"""Joining the shards of a big run: makes SHARDS shard results files totalling ENTRIES synthetic
rows (thumbnails need not exist) with the records of one finished run, then times
`vistrel-batch --merge-report` on them and samples its peak memory (PSS). With --browser, the
merged report is then opened in headless Chromium: the time to its first screen and to a search's
answer (report_bench).

  bench/merge_scale.py BUILD_DIR [--entries 1000000] [--shards 50] [--folder DIR] [--browser]
"""

import argparse
import datetime
import hashlib
import json
import os
import pathlib
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import benchlib  # noqa: E402

COLUMNS = ["line", "entry", "url", "final_url", "outcome", "reason", "http_status", "file",
           "load_ms", "capture_ms", "total_ms", "attempt", "timestamp", "carried", "lanes"]
WORDS = ("parked", "login", "portal", "welcome", "default", "shop", "news", "blog", "docs",
         "admin", "mail", "cloud", "status", "forum", "wiki", "search", "media", "games")


def row(line, rng):
    word = rng.choice(WORDS)
    host = f"{word}-{line}.example{line % 97}.localhost"
    roll = rng.random()
    if roll < 0.8:
        outcome, reason, status, file = "Good", "Completed.", 200, f"Good/{host}.jpg"
    elif roll < 0.95:
        status = rng.choice((403, 404, 500, 503))
        outcome, reason, file = "Failed", f"Failed: {status}", "", 
    else:
        outcome, reason, status, file = "Failed", "Timeout.", "", ""
    load = rng.randint(200, 9000)
    return [str(line), host, f"http://{host}/", f"http://{host}/{word}/index.html", outcome,
            reason, str(status), file, str(load), str(rng.randint(20, 400)),
            str(load + rng.randint(30, 500)), "1", "2026-12-16T15:00:00+00:00", "",
            str(rng.randint(1, 4))]


def make_shards(folder, entries, shards):
    folder.mkdir(parents=True, exist_ok=True)
    rng = random.Random(21)
    digest = hashlib.sha256(f"synthetic {entries}".encode()).hexdigest()
    started = datetime.datetime.now(datetime.timezone.utc).isoformat()
    for index in range(shards):
        lines = list(range(index + 1, entries + 1, shards))
        # Lanes finish out of order: each shard's file is only roughly by line.
        for i in range(0, len(lines) - 1, 7):
            lines[i], lines[i + 1] = lines[i + 1], lines[i]
        with open(folder / f"results-{index}-of-{shards}.csv", "w", newline="",
                  encoding="utf-8") as out:
            out.write("\ufeff" + ",".join(COLUMNS) + "\r\n")
            for line in lines:
                out.write(",".join(row(line, rng)) + "\r\n")
        record = {"list_digest": digest, "list_entries": entries, "shard": index,
                  "shards": shards, "entries": len(lines), "options": {}, "started": started,
                  "finished": started, "complete": True}
        (folder / f"shard-{index}-of-{shards}.json").write_text(json.dumps(record))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--entries", type=int, default=1_000_000)
    parser.add_argument("--shards", type=int, default=50)
    parser.add_argument("--folder")
    parser.add_argument("--browser", action="store_true")
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    folder = pathlib.Path(args.folder or tempfile.mkdtemp(prefix="vistrel-merge-"))
    make_shards(folder, args.entries, args.shards)
    size = sum(f.stat().st_size for f in folder.glob("results-*-of-*.csv"))
    print(f"{args.shards} shards, {args.entries} entries, {size / 2**20:.0f} MiB of results")
    run = benchlib.Run([str(build / "src/cli/vistrel-batch"), "--merge-report", str(folder)])
    run.start_and_wait()
    print(f"merge: exit {run.status}, {run.seconds:.1f} s, CPU {run.cpu_ms / 1000:.1f} s, "
          f"peak PSS {run.peak_pss_mb:.0f} MiB")
    if args.browser:
        subprocess.run([str(build / "bench/report_bench"), str(folder / "report.html")],
                       check=False)
    print(f"folder: {folder}")
    return 0 if run.status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
