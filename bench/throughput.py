#!/usr/bin/env python3
"""Throughput and memory of vistrel-batch against wkhtmltoimage on a fixed corpus.

The corpus is a fixed list of 100 pages of Debian's python3-doc (every fifth *.html, sorted,
outside folders whose name starts with "_"), served on 127.0.0.1 by a threaded server that can
hold every response back (--delay-ms) as a far-away server would. Each contender is a command
line: vistrel-batch with its options (--contender NAME=OPTIONS, repeatable), and the peer, one
wkhtmltoimage per page in a serial loop. They run round-robin, --rounds times; each run reports
pages per minute and the peak PSS of its whole process tree, sampled every 100 ms.

--entries N repeats the list to N entries (a flat-memory run) and prints the memory over time.
--identical OLD NEW runs the default mode of two vistrel-batch binaries on the list and compares
their Good and Failed files byte by byte.
"""

import argparse
import filecmp
import os
import shlex
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchlib  # noqa: E402

DOC_ROOTS = ("/usr/share/doc/python3/html", "/usr/share/doc/python3-doc/html")
CORPUS_SIZE = 100
COMMON = "--width 1200 --height 800 --format png --percent 100"
PEER = "wkhtmltoimage"
PEER_OPTIONS = "--width 1200 --height 800 --format png"


def find_doc_root(given):
    for root in ([given] if given else DOC_ROOTS):
        if root and os.path.isdir(root):
            return os.path.realpath(root)
    sys.exit("The corpus is missing: install Debian's python3-doc (or give --corpus DIR)")


def corpus_pages(root):
    """Every fifth *.html below root, sorted, outside folders named _*; the first 100."""
    pages = []
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [d for d in subfolders if not d.startswith("_")]
        rel = os.path.relpath(folder, root)
        pages += [os.path.normpath(os.path.join(rel, f)) for f in files if f.endswith(".html")]
    chosen = sorted(pages)[::5][:CORPUS_SIZE]
    if len(chosen) < CORPUS_SIZE:
        sys.exit(f"The corpus below {root} gives only {len(chosen)} pages")
    return chosen


def entry_urls(pages, port, entries):
    """The list repeated to `entries`; repeats carry a query so each entry is a page of its own."""
    urls = []
    for i in range(entries):
        url = f"http://127.0.0.1:{port}/{pages[i % len(pages)]}"
        urls.append(url if i < len(pages) else f"{url}?entry={i}")
    return urls


class Contender:
    def __init__(self, name, make_command, env):
        self.name, self.make_command, self.env = name, make_command, env
        self.runs = []


def vistrel_contender(name, binary, options, common):
    def command(list_path, out):
        # Names from the whole URL, so no two entries share a file; one JSON line per entry
        # tells the progress.
        return ([binary] + benchlib.split_options(common) + ["--name", "full", "--query"] +
                benchlib.split_options(options) + ["--jsonl", "--out", out, list_path])
    return Contender(name, command, benchlib.loopback_environment())


def peer_contender(binary, options):
    # One process per page, one after the other, as a user's loop would run it; one line per
    # page done on standard output, the pages without a picture on standard error (its exit
    # status also says 1 for a page whose picture came out but one of its parts did not load).
    loop = ('n=0; while IFS= read -r url; do n=$((n + 1)); '
            '"$0" --quiet "$@" "$url" "$OUT/$n.png" >/dev/null 2>&1; '
            '[ -s "$OUT/$n.png" ] || echo "failed $url" >&2; '
            'echo "$n"; done < "$LIST"')

    def command(list_path, out):
        return ["env", f"LIST={list_path}", f"OUT={out}", "bash", "-c", loop, binary] + \
            benchlib.split_options(options)
    return Contender(PEER, command, dict(os.environ))


def run_once(contender, urls, work, label):
    out = os.path.join(work, label)
    os.makedirs(out)
    list_path = os.path.join(work, label + ".txt")
    with open(list_path, "w") as f:
        f.write("\n".join(urls) + "\n")
    command = contender.make_command(list_path, out)
    print(f"{label}: {shlex.join(command)}", file=sys.stderr, flush=True)
    run = benchlib.Run(command, env=contender.env, stderr_path=os.path.join(work, label + ".log"))
    run.start_and_wait()
    with open(os.path.join(work, label + ".out"), "wb") as f:
        f.writelines(run.lines)
    run.failed = count_failed(out, os.path.join(work, label + ".log"), contender.name)
    run.out = out
    return run


def count_failed(out, log, name):
    if name == PEER:
        with open(log, errors="replace") as f:
            return sum(1 for line in f if line.startswith("failed "))
    failed = os.path.join(out, "Failed")
    return len(os.listdir(failed)) if os.path.isdir(failed) else 0


def print_runs_table(contenders):
    print(f"\n{'contender':<14} {'round':>5} {'entries':>7} {'seconds':>8} {'pages/min':>9}"
          f" {'peak PSS MB':>11} {'failed':>6} {'exit':>4}")
    rounds = max(len(c.runs) for c in contenders)
    for r in range(rounds):
        for c in contenders:
            if r < len(c.runs):
                run = c.runs[r]
                print(f"{c.name:<14} {r + 1:>5} {run.done:>7} {run.seconds:>8.1f}"
                      f" {run.pages_per_minute():>9.1f} {run.peak_pss_mb:>11.0f}"
                      f" {run.failed:>6} {run.status:>4}")


def summary(c):
    done = sum(r.done for r in c.runs)
    seconds = sum(r.seconds for r in c.runs)
    return done * 60 / seconds if seconds else 0.0, max(r.peak_pss_mb for r in c.runs)


def print_summary(contenders):
    peer = next((c for c in contenders if c.name == PEER), None)
    peer_rate, peer_pss = summary(peer) if peer else (0, 0)
    print(f"\n{'contender':<14} {'pages/min':>9} {'peak PSS MB':>11}"
          + (f" {'x ' + PEER + ' pages/min':>26} {'x its PSS':>9}" if peer else ""))
    for c in contenders:
        rate, pss = summary(c)
        line = f"{c.name:<14} {rate:>9.1f} {pss:>11.0f}"
        if peer:
            line += f" {rate / peer_rate if peer_rate else 0:>26.2f}"
            line += f" {pss / peer_pss if peer_pss else 0:>9.2f}"
        print(line)


def measure(args, urls, work):
    contenders = [vistrel_contender(name, args.batch, options, args.common)
                  for name, options in args.contender]
    if not args.no_peer:
        if not shutil.which(args.peer):
            sys.exit(f"{args.peer} is missing: install Debian's wkhtmltopdf (or give --no-peer)")
        contenders.append(peer_contender(shutil.which(args.peer), args.peer_options))
    for r in range(args.rounds):
        for c in contenders:
            label = f"{c.name}-{r + 1}"
            run = run_once(c, urls, work, label)
            c.runs.append(run)
            print(f"round {r + 1}: {c.name}: {run.done} entries in {run.seconds:.1f} s,"
                  f" {run.pages_per_minute():.1f} pages/min, peak PSS {run.peak_pss_mb:.0f} MB,"
                  f" exit {run.status}", file=sys.stderr, flush=True)
            if len(urls) > args.every:
                print(f"\n{label}: memory over the run", flush=True)
                benchlib.print_timeline(run, args.every)
            if not args.keep:
                shutil.rmtree(run.out, ignore_errors=True)
    print_runs_table(contenders)
    print_summary(contenders)


def files_below(folder):
    found = set()
    for sub in ("Good", "Failed"):
        base = os.path.join(folder, sub)
        for dirpath, _, files in os.walk(base):
            found.update(os.path.relpath(os.path.join(dirpath, f), folder) for f in files)
    return found


def identical(args, urls, work):
    """The default mode of two binaries on the same list: the same Good and Failed files, byte
    for byte."""
    outs = []
    for i, binary in enumerate(args.identical):
        c = vistrel_contender(f"binary{i + 1}", binary, args.identical_options, args.common)
        run = run_once(c, urls, work, c.name)
        print(f"{binary}: {run.done} entries in {run.seconds:.1f} s, exit {run.status}",
              file=sys.stderr, flush=True)
        outs.append(run.out)
    first, second = (files_below(o) for o in outs)
    only = sorted(first ^ second)
    differ = sorted(f for f in first & second
                    if not filecmp.cmp(os.path.join(outs[0], f), os.path.join(outs[1], f),
                                       shallow=False))
    same = len(first & second) - len(differ)
    print(f"{same} files byte-identical, {len(differ)} differ, {len(only)} in one run only")
    for f in differ:
        print(f"  differs: {f}")
    for f in only:
        print(f"  only in {'the first' if f in first else 'the second'}: {f}")
    return 0 if not differ and not only and first else 1


def parse_contender(text):
    name, sep, options = text.partition("=")
    if not sep or not name:
        raise argparse.ArgumentTypeError("expected NAME=OPTIONS")
    return name, options


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--batch", default="build/src/cli/vistrel-batch",
                        help="the vistrel-batch binary (default %(default)s)")
    parser.add_argument("--contender", action="append", type=parse_contender, default=[],
                        metavar="NAME=OPTIONS",
                        help="a vistrel-batch run with these options, e.g. "
                             "'quick4=--pages-at-once 4 --wait quick'; repeatable "
                             "(default: default= , the default mode)")
    parser.add_argument("--common", default=COMMON,
                        help="options every vistrel-batch run gets first (default: %(default)s)")
    parser.add_argument("--peer", default=PEER, help="the wkhtmltoimage binary")
    parser.add_argument("--peer-options", default=PEER_OPTIONS,
                        help="its options per page (default: %(default)s)")
    parser.add_argument("--no-peer", action="store_true", help="leave wkhtmltoimage out")
    parser.add_argument("--peer-only", action="store_true", help="measure wkhtmltoimage alone")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--delay-ms", type=int, default=0,
                        help="hold every response back this long (default 0)")
    parser.add_argument("--entries", type=int, default=CORPUS_SIZE,
                        help="repeat the list to this many entries (default %(default)s)")
    parser.add_argument("--every", type=int, default=100,
                        help="print memory over time per this many entries (default 100)")
    parser.add_argument("--corpus", help="the python3-doc html folder")
    parser.add_argument("--work", help="folder for lists, outputs and logs (default: temporary)")
    parser.add_argument("--keep", action="store_true", help="keep the thumbnails")
    parser.add_argument("--identical", nargs=2, metavar=("OLD", "NEW"),
                        help="compare the files of two vistrel-batch binaries instead")
    parser.add_argument("--identical-options", default="",
                        help="options for both binaries in --identical (default: none)")
    args = parser.parse_args()
    if args.peer_only:
        args.contender = []
    elif not args.contender:
        args.contender = [("default", "")]

    root = find_doc_root(args.corpus)
    pages = corpus_pages(root)
    work = args.work or tempfile.mkdtemp(prefix="vistrel-throughput-")
    os.makedirs(work, exist_ok=True)
    delay = args.delay_ms
    print(f"corpus: {len(pages)} pages below {root}; {args.entries} entries;"
          f" responses held back {delay} ms; work folder {work}", flush=True)
    with benchlib.Server(benchlib.static_file_answer(root), lambda path: delay) as server:
        urls = entry_urls(pages, server.port, args.entries)
        if args.identical:
            status = identical(args, urls, work)
        else:
            measure(args, urls, work)
            status = 0
    if not args.work and not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
