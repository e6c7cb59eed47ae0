#!/usr/bin/env python3
"""Joining the shards of a big run: makes SHARDS shard results files and shard databases totalling
ENTRIES synthetic rows with the facts a page typically gives (thumbnails need not exist) and the
records of one finished run, then times `vistrel-batch --merge-report` on them, which joins both,
and samples its peak memory (PSS). With --browser, the
merged report is then opened in headless Chromium: the time to its first screen and to a search's
answer (report_bench).

  bench/merge_scale.py BUILD_DIR [--entries 1000000] [--shards 50] [--folder DIR] [--browser]
"""

import argparse
import csv
import hashlib
import json
import os
import pathlib
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import benchlib  # noqa: E402

# The columns of the oldest results files, which every version reads.
OLDEST_COLUMNS = ("line", "entry", "url", "final_url", "outcome", "reason", "http_status", "file",
                  "load_ms", "capture_ms", "total_ms", "attempt", "timestamp", "carried")
WORDS = ("parked", "login", "portal", "welcome", "default", "shop", "news", "blog", "docs",
         "admin", "mail", "cloud", "status", "forum", "wiki", "search", "media", "games")


def row(line, rng):
    """An entry's fields by name: those of results.csv a page typically fills."""
    word = rng.choice(WORDS)
    host = f"{word}-{line}.example{line % 97}.localhost"
    roll = rng.random()
    if roll < 0.8:
        outcome, reason, status, file = "Good", "Completed.", 200, f"Good/{host}.jpg"
    elif roll < 0.95:
        status = rng.choice((403, 404, 500, 503))
        outcome, reason, file = "Failed", f"Failed: {status}", ""
    else:
        outcome, reason, status, file = "Failed", "Timeout.", None, ""
    load = rng.randint(200, 9000)
    final = f"http://{host}/{word}/index.html"
    headers = {"content-type": "text/html; charset=utf-8", "server": rng.choice(("nginx", "Apache")),
               "date": "Wed, 16 Dec 2026 15:00:00 GMT", "cache-control": "max-age=600",
               "content-length": str(rng.randint(2000, 90000)), "vary": "Accept-Encoding",
               "x-frame-options": "SAMEORIGIN", "etag": f'"{rng.getrandbits(64):016x}"'}
    return {"line": line, "entry": host, "url": f"http://{host}/", "final_url": final,
            "outcome": outcome, "reason": reason, "http_status": status, "file": file,
            "load_ms": load, "capture_ms": rng.randint(20, 400),
            "total_ms": load + rng.randint(30, 500), "attempt": 1,
            "timestamp": "2026-12-16T15:00:00+00:00", "carried": 0, "lanes": rng.randint(1, 4),
            "title": f"{word.title()} {line} - welcome to the {word} of example{line % 97}",
            "redirects": json.dumps([f"http://{host}/"]), "content_type": "text/html",
            "headers": json.dumps(headers, separators=(",", ":")),
            "server_ip": f"127.0.{line % 256}.{line // 256 % 256}",
            "bytes_received": rng.randint(20000, 3000000), "requests": rng.randint(1, 120),
            "console_errors": rng.choice((0, 0, 0, 1, 3)),
            "phash": f"{rng.getrandbits(64):016x}", "engine": "builtin",
            "engine_version": "6.4.2"}


def columns_of_program(build, folder):
    """The columns of results.csv as the program writes them: those of a tiny merge."""
    folder.mkdir(parents=True)
    for index in range(2):
        with open(folder / f"results-{index}-of-2.csv", "w", encoding="utf-8") as out:
            out.write("\ufeff" + ",".join(OLDEST_COLUMNS) + "\r\n")
            out.write(f"{index + 1},a.localhost,http://a.localhost/,,Good,Completed.,,,1,1,1,1,,0\r\n")
        write_record(folder, index, 2, 2, 1)
    subprocess.run([str(build / "src/cli/vistrel-batch"), "--merge-report", str(folder)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(folder / "results.csv", encoding="utf-8-sig") as merged:
        return next(csv.reader(merged))


def write_record(folder, index, shards, entries, rows):
    digest = hashlib.sha256(f"synthetic {entries}".encode()).hexdigest()
    started = "2026-12-16T15:00:00+00:00"
    record = {"list_digest": digest, "list_entries": entries, "shard": index, "shards": shards,
              "entries": rows, "options": {}, "started": started, "finished": started,
              "complete": True}
    (folder / f"shard-{index}-of-{shards}.json").write_text(json.dumps(record))


def shard_database(path, columns, rows):
    """A shard's database as a run leaves it: the table of the results' columns, its indexes,
    in write-ahead-log mode."""
    integers = {"line", "http_status", "load_ms", "capture_ms", "total_ms", "attempt", "carried",
                "lanes", "bytes_received", "requests", "console_errors"}
    db = sqlite3.connect(path)
    db.execute("PRAGMA journal_mode=WAL")
    db.execute("CREATE TABLE entries (" + ", ".join(
        f"{c} {'INTEGER' if c in integers else 'TEXT'}" for c in columns) + ")")
    for column in ("line", "outcome", "http_status", "phash"):
        db.execute(f"CREATE INDEX entries_{column} ON entries({column})")
    db.executemany(f"INSERT INTO entries VALUES ({', '.join('?' * len(columns))})",
                   ([r.get(c) for c in columns] for r in rows))
    db.commit()
    db.close()


def make_shards(folder, entries, shards, columns):
    folder.mkdir(parents=True, exist_ok=True)
    rng = random.Random(21)
    for index in range(shards):
        lines = list(range(index + 1, entries + 1, shards))
        # Lanes finish out of order: each shard's file is only roughly by line.
        for i in range(0, len(lines) - 1, 7):
            lines[i], lines[i + 1] = lines[i + 1], lines[i]
        rows = [row(line, rng) for line in lines]
        with open(folder / f"results-{index}-of-{shards}.csv", "w", newline="",
                  encoding="utf-8") as out:
            out.write("\ufeff")
            writer = csv.writer(out, lineterminator="\r\n")
            writer.writerow(columns)
            writer.writerows([("" if r.get(c) is None else r[c]) for c in columns] for r in rows)
        shard_database(folder / f"results-{index}-of-{shards}.sqlite", columns, rows)
        write_record(folder, index, shards, entries, len(lines))


def size_mib(folder, extension):
    return sum(f.stat().st_size for f in folder.glob(f"results-*-of-*.{extension}")) / 2**20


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
    probe = pathlib.Path(tempfile.mkdtemp(prefix="vistrel-columns-"))
    columns = columns_of_program(build, probe / "run")
    shutil.rmtree(probe)
    make_shards(folder, args.entries, args.shards, columns)
    print(f"{args.shards} shards, {args.entries} entries, "
          f"{size_mib(folder, 'csv'):.0f} MiB of results files, "
          f"{size_mib(folder, 'sqlite'):.0f} MiB of databases")
    run = benchlib.Run([str(build / "src/cli/vistrel-batch"), "--merge-report", str(folder)])
    run.start_and_wait()
    print(f"merge: exit {run.status}, {run.seconds:.1f} s, CPU {run.cpu_ms / 1000:.1f} s, "
          f"peak PSS {run.peak_pss_mb:.0f} MiB")
    if args.browser:
        # The batch browser's 512 MB script heap bounds hostile pages; a user's browser
        # opening the report has its usual heap of gigabytes.
        subprocess.run([str(build / "bench/report_bench"), str(folder / "report.html")],
                       check=False, env=dict(os.environ, VISTREL_CHROMIUM_FLAGS=(
                           os.environ.get("VISTREL_CHROMIUM_FLAGS", "") +
                           " --js-flags=--max-old-space-size=4096").strip()))
    print(f"folder: {folder}")
    return 0 if run.status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
