"""Shared parts of the benchmark scripts: a local HTTP server that can hold responses back, the
environment that keeps the engine on the loopback, and a run of one command line whose whole
process tree is sampled for memory (PSS) and open files while it works, and whose CPU time is
counted."""

import ctypes
import os
import resource
import shlex
import socket
import subprocess
import threading
import time
from urllib.parse import unquote, urlsplit
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Only loopback names resolve, so no page reaches outside the machine. The built-in engine reads
# the first variable, the system Chromium backend the second.
RESOLVER_RULE = ('--host-resolver-rules="MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost, '
                 'EXCLUDE *.localhost"')
FLAG_VARIABLES = ("QTWEBENGINE_CHROMIUM_FLAGS", "VISTREL_CHROMIUM_FLAGS")


def loopback_environment():
    env = dict(os.environ)
    for name in FLAG_VARIABLES:
        env[name] = (RESOLVER_RULE + " " + env.get(name, "")).strip()
    return env


# --- the server -----------------------------------------------------------------------------

class Handler(BaseHTTPRequestHandler):
    """Answers through the server's `answer(handler)`; every response is held back by the
    server's `delay_ms(path)` first."""

    protocol_version = "HTTP/1.0"

    def do_GET(self):
        delay = self.server.delay_ms(self.path)
        if delay > 0:
            time.sleep(delay / 1000)
        try:
            self.server.answer(self)
        except (BrokenPipeError, ConnectionResetError, socket.timeout):
            pass  # the client gave up, as it may

    def send_body(self, body, content_type="text/html; charset=utf-8", status=200,
                  headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 128

    def __init__(self, answer, delay_ms):
        super().__init__(("127.0.0.1", 0), Handler)
        self.answer = answer
        self.delay_ms = delay_ms
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.serve_forever, daemon=True)

    @property
    def port(self):
        return self.server_address[1]

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.stopping.set()
        self.shutdown()
        self.server_close()


def static_file_answer(root):
    """Serves the files below root by their path; anything else is 404."""
    root = os.path.realpath(root)
    types = {".html": "text/html; charset=utf-8", ".css": "text/css", ".js": "text/javascript",
             ".png": "image/png", ".svg": "image/svg+xml", ".jpg": "image/jpeg",
             ".gif": "image/gif", ".ico": "image/x-icon", ".woff": "font/woff",
             ".woff2": "font/woff2", ".json": "application/json", ".txt": "text/plain"}

    def answer(handler, path=None):
        # A client that takes the server for its proxy asks with the whole URL.
        path = urlsplit(path if path is not None else handler.path).path
        relative = unquote(path).lstrip("/")
        if relative == "" or relative.endswith("/"):
            relative += "index.html"
        # Lexically below the root; links inside the tree are followed, as Debian links its
        # shared scripts into the documentation.
        full = os.path.normpath(os.path.join(root, relative))
        if not full.startswith(root + os.sep) or not os.path.isfile(full):
            handler.send_body(b"<h1>Not found</h1>", status=404)
            return
        with open(full, "rb") as f:
            body = f.read()
        kind = types.get(os.path.splitext(full)[1].lower(), "application/octet-stream")
        handler.send_body(body, kind)

    return answer


# --- the process tree -----------------------------------------------------------------------

def children(pid):
    found = []
    try:
        for tid in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{tid}/children") as f:
                found.extend(int(c) for c in f.read().split())
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        pass
    return found


def process_tree(root):
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children(pid))
    return tree


def pss_kb(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        pass
    return 0


def cpu_ms(stat_path):
    """User and system CPU time from a /proc stat file, in milliseconds; None when gone."""
    try:
        with open(stat_path) as f:
            text = f.read()
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return None
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return name, (int(fields[11]) + int(fields[12])) * 1000 // CLOCK_TICKS


CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


def process_kind(pid, root):
    """What a process of the tree is: a browser engine's process type, or its program name."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            words = f.read().replace(b"\0", b" ").decode(errors="replace").split()
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return "gone"
    if not words:
        # A zygote's child that has not told its type (the engine's renderers).
        stat = cpu_ms(f"/proc/{pid}/stat")
        parent = _parent(pid)
        return "renderer" if parent and "zygote" in process_kind(parent, root) else (
            stat[0] if stat else "gone")
    kind = next((w.split("=", 1)[1] for w in words if w.startswith("--type=")), None)
    if kind == "utility":
        sub = next((w.split("=", 1)[1] for w in words if w.startswith("--utility-sub-type=")), "")
        kind = "network service" if "network" in sub.lower() else f"utility {sub}".strip()
    if kind:
        return kind
    program = os.path.basename(words[0]) if words else "?"
    return f"{program} (the program)" if pid == root else program


def fd_count(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except (FileNotFoundError, ProcessLookupError, PermissionError):
        return 0


class Sample:
    __slots__ = ("seconds", "done", "pss_kb", "fds", "tree_fds", "processes")

    def __init__(self, seconds, done, pss, fds, tree_fds, processes):
        self.seconds, self.done, self.pss_kb = seconds, done, pss
        self.fds, self.tree_fds, self.processes = fds, tree_fds, processes


PR_SET_CHILD_SUBREAPER = 36


def adopt_orphans():
    """Processes of a run that outlive their parent (a browser's helpers) come to this process
    instead of init, so that their CPU time is counted when they are waited for."""
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def wait_for_orphans(grace):
    """Waits up to grace seconds for the adopted processes to end, reaping them."""
    deadline = time.monotonic() + grace
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            if time.monotonic() >= deadline:
                return
            time.sleep(0.05)


class Run:
    """One command line run to its end while a thread samples its process tree every interval
    seconds. Each line it prints on standard output counts as one entry done; the CPU time is
    that of every process of the tree, those that outlived the program included."""

    def __init__(self, command, env=None, interval=0.1, stderr_path=None, cwd=None,
                 breakdown=False):
        self.command = command
        self.env = env
        self.interval = interval
        self.stderr_path = stderr_path
        self.cwd = cwd
        self.samples = []
        self.lines = []
        self.seen_pids = set()
        self.seconds = 0.0
        self.status = None
        self.cpu_ms = 0
        # With breakdown: the last CPU time seen of each process, and of each thread of the
        # program itself, by (pid, tid) -> (kind, ms).
        self.breakdown = breakdown
        self.cpu_seen = {}

    def start_and_wait(self):
        stderr = open(self.stderr_path, "wb") if self.stderr_path else subprocess.DEVNULL
        adopt_orphans()
        started = time.monotonic()
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        process = subprocess.Popen(self.command, env=self.env, cwd=self.cwd,
                                   stdout=subprocess.PIPE, stderr=stderr,
                                   stdin=subprocess.DEVNULL)
        self.pid = process.pid
        reader = threading.Thread(target=self._read, args=(process.stdout,), daemon=True)
        reader.start()
        finished = threading.Event()
        sampler = threading.Thread(target=self._sample, args=(started, finished), daemon=True)
        sampler.start()
        try:
            self.status = process.wait()
        finally:
            self.seconds = time.monotonic() - started
            wait_for_orphans(grace=10)
            # Every process of the tree, each waited for by its parent or by this one.
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            self.cpu_ms = round((after.ru_utime + after.ru_stime - before.ru_utime -
                                 before.ru_stime) * 1000)
            finished.set()
            sampler.join()
            reader.join(timeout=5)
            if self.stderr_path:
                stderr.close()
        return self

    def _read(self, stream):
        for line in stream:
            self.lines.append(line)

    def _sample(self, started, finished):
        while not finished.is_set():
            tree = process_tree(self.pid)
            self.seen_pids.update(tree)
            if self.breakdown:
                self._sample_cpu(tree)
            self.samples.append(Sample(time.monotonic() - started, len(self.lines),
                                       sum(pss_kb(p) for p in tree), fd_count(self.pid),
                                       sum(fd_count(p) for p in tree), len(tree)))
            finished.wait(self.interval)

    def _sample_cpu(self, tree):
        for pid in tree:
            if pid == self.pid:
                try:
                    tids = os.listdir(f"/proc/{pid}/task")
                except FileNotFoundError:
                    continue
                for tid in tids:
                    seen = cpu_ms(f"/proc/{pid}/task/{tid}/stat")
                    if seen:
                        self.cpu_seen[(pid, int(tid))] = (f"thread {seen[0]}", seen[1])
                continue
            seen = cpu_ms(f"/proc/{pid}/stat")
            if seen:
                # A zygote's child tells its own type once it has started.
                kind = process_kind(pid, self.pid)
                if kind == "gone":
                    kind = self.cpu_seen.get((pid, 0), (kind,))[0]
                self.cpu_seen[(pid, 0)] = (kind, seen[1])

    def cpu_by_kind(self):
        """CPU milliseconds by kind of process, and by thread name within the program."""
        kinds = {}
        for kind, ms in self.cpu_seen.values():
            kinds[kind] = kinds.get(kind, 0) + ms
        return kinds

    @property
    def done(self):
        return len(self.lines)

    @property
    def peak_pss_mb(self):
        return max((s.pss_kb for s in self.samples), default=0) / 1024

    def pages_per_minute(self):
        return self.done * 60 / self.seconds if self.seconds > 0 else 0.0

    def left_running(self, grace=2.0):
        """The processes of the tree still alive after the run (given grace seconds to go)."""
        deadline = time.monotonic() + grace
        while True:
            alive = [p for p in self.seen_pids if p != self.pid and _alive(p)]
            if not alive or time.monotonic() >= deadline:
                return alive
            time.sleep(0.2)

    def timeline(self, every):
        """Per `every` entries done: (entries, seconds, PSS MB then, peak PSS MB since the last
        point, fds of the process, processes)."""
        points, peak, next_mark = [], 0, every
        for s in self.samples:
            peak = max(peak, s.pss_kb)
            if s.done >= next_mark:
                points.append((s.done, s.seconds, s.pss_kb / 1024, peak / 1024, s.fds,
                               s.processes))
                peak = 0
                while next_mark <= s.done:
                    next_mark += every
        if self.samples and (not points or points[-1][0] < self.done):
            # The entries that ended after the last sample, with the last memory seen.
            last = self.samples[-1]
            points.append((self.done, self.seconds, last.pss_kb / 1024, peak / 1024, last.fds,
                           last.processes))
        return points


def _parent(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except (FileNotFoundError, ProcessLookupError, IndexError, ValueError):
        return None


def _alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().split(")")[-1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


def print_timeline(run, every, out=print):
    points = run.timeline(every)
    if len(points) < 2:
        return
    out(f"  {'entries':>8} {'seconds':>8} {'PSS MB':>8} {'peak MB':>8} {'fds':>5} {'procs':>5}"
        f" {'pages/min':>9}")
    last_done, last_seconds = 0, 0.0
    for done, seconds, pss, peak, fds, procs in points:
        rate = (done - last_done) * 60 / (seconds - last_seconds) if seconds > last_seconds else 0
        out(f"  {done:>8} {seconds:>8.1f} {pss:>8.0f} {peak:>8.0f} {fds:>5} {procs:>5}"
            f" {rate:>9.1f}")
        last_done, last_seconds = done, seconds


def split_options(text):
    return shlex.split(text) if text else []
