#!/usr/bin/env python3
"""Throughput, CPU and memory of vistrel-batch against wkhtmltoimage on a fixed corpus.

The corpus is a fixed list of 100 pages of Debian's python3-doc (every fifth *.html, sorted,
outside folders whose name starts with "_"), served on 127.0.0.1 by a threaded server that can
hold every response back (--delay-ms) as a far-away server would. By default every entry has a
host name of its own under .localhost (--hosts own), so that no cache or connection is shared
between entries, as on a list of real sites; --hosts one serves them all from 127.0.0.1. Each
contender is a command line: vistrel-batch with its options (--contender NAME[@BINARY]=OPTIONS,
repeatable; default: no options at all), and the peer, one wkhtmltoimage per page, as many at
once as the machine has cores (--peer-jobs). They run round-robin, --rounds times, for every
delay of --delay-ms; each run reports pages per minute, CPU milliseconds per page (user and
system time of its whole process tree over the pages) and the peak PSS of the tree, sampled
every 100 ms. --breakdown adds where the CPU went, per kind of process and per thread of the
program.

--entries N repeats the list to N entries (a flat-memory run) and prints the memory over time.
--identical OLD NEW runs the fixed mode of two vistrel-batch binaries on the list and compares
their Good and Failed files byte by byte.
"""

import argparse
import filecmp
import itertools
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
# The window's mode: one page at a time with the fixed pauses.
IDENTICAL_OPTIONS = "--pages-at-once 1 --wait fixed"
PEER_OPTIONS = "--width 1200 --height 800 --format png"
# wkhtmltoimage resolves names with the system, which knows no *.localhost: it reaches the own
# host names through the fixture server as its proxy.
PEER_PROXY = "--proxy http://127.0.0.1:{port} --proxy-hostname-lookup"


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


def entry_urls(pages, port, entries, own_hosts):
    """The list repeated to `entries`; repeats carry a query so each entry is a page of its own.
    With own_hosts each entry is on a host name of its own."""
    urls = []
    for i in range(entries):
        host = f"entry{i:05d}.localhost" if own_hosts else "127.0.0.1"
        url = f"http://{host}:{port}/{pages[i % len(pages)]}"
        urls.append(url if i < len(pages) else f"{url}?entry={i}")
    return urls


class Contender:
    def __init__(self, name, make_command, env):
        self.name, self.make_command, self.env = name, make_command, env
        self.runs = {}  # by delay


def vistrel_contender(name, binary, options, common):
    def command(list_path, out):
        # Names from the whole URL, so no two entries share a file; one JSON line per entry
        # tells the progress.
        return ([binary] + benchlib.split_options(common) + ["--name", "full", "--query"] +
                benchlib.split_options(options) + ["--jsonl", "--out", out, list_path])
    return Contender(name, command, benchlib.loopback_environment())


def peer_contender(binary, options, jobs):
    # One process per page, `jobs` at once, as a user with that many cores would run it; one
    # line per page done on standard output, the pages without a picture on standard error (its
    # exit status also says 1 for a page whose picture came out but one of its parts did not
    # load). xargs hands each call the entry's number and URL.
    page = ('"$BIN" --quiet $PEER_OPTIONS "$2" "$OUT/$1.png" >/dev/null 2>&1; '
            '[ -s "$OUT/$1.png" ] || echo "failed $2" >&2; echo "$1"')

    def command(list_path, out):
        numbered = list_path + ".numbered"
        with open(list_path) as source, open(numbered, "w") as target:
            for n, url in enumerate(source.read().split(), 1):
                target.write(f"{n} {url}\n")
        return ["env", f"BIN={binary}", f"OUT={out}", f"PEER_OPTIONS={options}",
                "xargs", "-a", numbered, "-P", str(jobs), "-L", "1", "bash", "-c", page, "_"]
    # No display: the peer draws offscreen, as our program does.
    return Contender(PEER, command, dict(os.environ, QT_QPA_PLATFORM="offscreen"))


def run_once(contender, urls, work, label, breakdown=False):
    out = os.path.join(work, label)
    os.makedirs(out)
    list_path = os.path.join(work, label + ".txt")
    with open(list_path, "w") as f:
        f.write("\n".join(urls) + "\n")
    command = contender.make_command(list_path, out)
    print(f"{label}: {shlex.join(command)}", file=sys.stderr, flush=True)
    run = benchlib.Run(command, env=contender.env, stderr_path=os.path.join(work, label + ".log"),
                       breakdown=breakdown and contender.name != PEER)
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


def cpu_per_page(run):
    return run.cpu_ms / run.done if run.done else 0.0


def print_runs_table(contenders, delays):
    print(f"\n{'contender':<14} {'delay':>5} {'round':>5} {'entries':>7} {'seconds':>8}"
          f" {'pages/min':>9} {'CPU ms/page':>11} {'peak PSS MB':>11} {'failed':>6} {'exit':>4}")
    for delay in delays:
        rounds = max(len(c.runs[delay]) for c in contenders)
        for r, c in itertools.product(range(rounds), contenders):
            if r < len(c.runs[delay]):
                run = c.runs[delay][r]
                print(f"{c.name:<14} {delay:>5} {r + 1:>5} {run.done:>7} {run.seconds:>8.1f}"
                      f" {run.pages_per_minute():>9.1f} {cpu_per_page(run):>11.0f}"
                      f" {run.peak_pss_mb:>11.0f} {run.failed:>6} {run.status:>4}")


def summary(runs):
    done = sum(r.done for r in runs)
    seconds = sum(r.seconds for r in runs)
    cpu = sum(r.cpu_ms for r in runs)
    return (done * 60 / seconds if seconds else 0.0, cpu / done if done else 0.0,
            max(r.peak_pss_mb for r in runs))


def print_summary(contenders, delays):
    peer = next((c for c in contenders if c.name == PEER), None)
    print(f"\n{'contender':<14} {'delay':>5} {'pages/min':>9} {'CPU ms/page':>11}"
          f" {'peak PSS MB':>11}"
          + (f" {'x peer pages/min':>16} {'x peer CPU':>10} {'x peer PSS':>10}" if peer else ""))
    for delay in delays:
        peer_rate, peer_cpu, peer_pss = summary(peer.runs[delay]) if peer else (0, 0, 0)
        for c in contenders:
            rate, cpu, pss = summary(c.runs[delay])
            line = f"{c.name:<14} {delay:>5} {rate:>9.1f} {cpu:>11.0f} {pss:>11.0f}"
            if peer:
                line += f" {rate / peer_rate if peer_rate else 0:>16.2f}"
                line += f" {cpu / peer_cpu if peer_cpu else 0:>10.2f}"
                line += f" {pss / peer_pss if peer_pss else 0:>10.2f}"
            print(line)


def print_breakdown(contenders, delays):
    """Where the CPU of each vistrel-batch contender went, per page, over its rounds."""
    for delay, c in itertools.product(delays, contenders):
        runs = c.runs[delay]
        if c.name == PEER or not runs:
            continue
        pages = sum(r.done for r in runs) or 1
        kinds = {}
        for run in runs:
            for kind, ms in run.cpu_by_kind().items():
                kinds[kind] = kinds.get(kind, 0) + ms
        print(f"\n{c.name}, responses held back {delay} ms: CPU ms per page by process and "
              f"thread (sampled; the total from the system is {summary(runs)[1]:.0f})")
        for kind, ms in sorted(kinds.items(), key=lambda item: -item[1]):
            if ms * 20 >= pages:  # 0.05 ms a page and up
                print(f"  {kind:<40} {ms / pages:>7.1f}")


def measure(args, pages, work):
    contenders = [vistrel_contender(name, binary or args.batch, options, args.common)
                  for name, binary, options in args.contender]
    if not args.no_peer:
        if not shutil.which(args.peer):
            sys.exit(f"{args.peer} is missing: install Debian's wkhtmltopdf (or give --no-peer)")
        peer_options = args.peer_options
        if args.hosts == "own":
            peer_options += " " + PEER_PROXY.format(port=args.server.port)
        contenders.append(peer_contender(shutil.which(args.peer), peer_options, args.peer_jobs))
    urls = entry_urls(pages, args.server.port, args.entries, args.hosts == "own")
    for delay in args.delay_ms:
        args.server.delay = delay
        print(f"responses held back {delay} ms", flush=True)
        for c in contenders:
            c.runs[delay] = []
        for r, c in itertools.product(range(args.rounds), contenders):
            label = f"{c.name}-{delay}ms-{r + 1}"
            run = run_once(c, urls, work, label, args.breakdown)
            c.runs[delay].append(run)
            print(f"round {r + 1}, {delay} ms: {c.name}: {run.done} entries in"
                  f" {run.seconds:.1f} s, {run.pages_per_minute():.1f} pages/min,"
                  f" {cpu_per_page(run):.0f} CPU ms/page, peak PSS {run.peak_pss_mb:.0f} MB,"
                  f" exit {run.status}; load average {os.getloadavg()[0]:.1f}",
                  file=sys.stderr, flush=True)
            if len(urls) > args.every:
                print(f"\n{label}: memory over the run", flush=True)
                benchlib.print_timeline(run, args.every)
            if not args.keep:
                shutil.rmtree(run.out, ignore_errors=True)
    print_runs_table(contenders, args.delay_ms)
    print_summary(contenders, args.delay_ms)
    if args.breakdown:
        print_breakdown(contenders, args.delay_ms)


def files_below(folder):
    found = set()
    for sub in ("Good", "Failed"):
        base = os.path.join(folder, sub)
        for dirpath, _, files in os.walk(base):
            found.update(os.path.relpath(os.path.join(dirpath, f), folder) for f in files)
    return found


def identical(args, pages, work):
    """The fixed mode of two binaries on the same list: the same Good and Failed files, byte
    for byte."""
    urls = entry_urls(pages, args.server.port, args.entries, args.hosts == "own")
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


def parse_delays(text):
    try:
        delays = [int(d) for d in text.split(",")]
    except ValueError:
        raise argparse.ArgumentTypeError("expected milliseconds, e.g. 0,150")
    if any(d < 0 for d in delays):
        raise argparse.ArgumentTypeError("expected milliseconds of 0 or more")
    return delays


def parse_contender(text):
    label, sep, options = text.partition("=")
    name, _, binary = label.partition("@")
    if not sep or not name:
        raise argparse.ArgumentTypeError("expected NAME=OPTIONS or NAME@BINARY=OPTIONS")
    return name, binary, options


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--batch", default="build/src/cli/vistrel-batch",
                        help="the vistrel-batch binary (default %(default)s)")
    parser.add_argument("--contender", action="append", type=parse_contender, default=[],
                        metavar="NAME[@BINARY]=OPTIONS",
                        help="a vistrel-batch run with these options, e.g. "
                             "'quick4=--pages-at-once 4', of another binary than --batch after "
                             "@, e.g. 'old@/tmp/vistrel-batch='; repeatable "
                             "(default: default= , the program's defaults)")
    parser.add_argument("--common", default=COMMON,
                        help="options every vistrel-batch run gets first (default: %(default)s)")
    parser.add_argument("--peer", default=PEER, help="the wkhtmltoimage binary")
    parser.add_argument("--peer-options", default=PEER_OPTIONS,
                        help="its options per page (default: %(default)s)")
    parser.add_argument("--peer-jobs", type=int, default=os.cpu_count(),
                        help="wkhtmltoimage calls at once (default: the cores, %(default)s)")
    parser.add_argument("--no-peer", action="store_true", help="leave wkhtmltoimage out")
    parser.add_argument("--peer-only", action="store_true", help="measure wkhtmltoimage alone")
    parser.add_argument("--rounds", type=int, default=2)
    parser.add_argument("--delay-ms", type=parse_delays, default=[0],
                        help="hold every response back this long; a comma-separated list "
                             "measures each in the same run, e.g. 0,150 (default 0)")
    parser.add_argument("--hosts", choices=("own", "one"), default="own",
                        help="own: every entry on a host name of its own under .localhost; "
                             "one: all on 127.0.0.1 (default %(default)s)")
    parser.add_argument("--breakdown", action="store_true",
                        help="also show where vistrel-batch's CPU went, per process and thread")
    parser.add_argument("--entries", type=int, default=CORPUS_SIZE,
                        help="repeat the list to this many entries (default %(default)s)")
    parser.add_argument("--every", type=int, default=100,
                        help="print memory over time per this many entries (default 100)")
    parser.add_argument("--corpus", help="the python3-doc html folder")
    parser.add_argument("--work", help="folder for lists, outputs and logs (default: temporary)")
    parser.add_argument("--keep", action="store_true", help="keep the thumbnails")
    parser.add_argument("--identical", nargs=2, metavar=("OLD", "NEW"),
                        help="compare the files of two vistrel-batch binaries instead")
    parser.add_argument("--identical-options", default=IDENTICAL_OPTIONS,
                        help="options for both binaries in --identical (default: %(default)s)")
    args = parser.parse_args()
    if args.peer_only:
        args.contender = []
    elif not args.contender:
        args.contender = [("default", "", "")]

    root = find_doc_root(args.corpus)
    pages = corpus_pages(root)
    work = args.work or tempfile.mkdtemp(prefix="vistrel-throughput-")
    os.makedirs(work, exist_ok=True)
    print(f"corpus: {len(pages)} pages below {root}; {args.entries} entries, {args.hosts} host"
          f" name{'s' if args.hosts == 'own' else ''}; responses held back"
          f" {', '.join(map(str, args.delay_ms))} ms; work folder {work}", flush=True)
    with benchlib.Server(benchlib.static_file_answer(root), lambda path: server.delay) as server:
        server.delay = args.delay_ms[0]
        args.server = server
        if args.identical:
            status = identical(args, pages, work)
        else:
            measure(args, pages, work)
            status = 0
    if not args.work and not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
