#!/usr/bin/env python3
"""Every state a crash could leave the game's files in, and whether the game continues from each.

Plays the real program in a pseudo-terminal under strace, one protocol of saving at a time (a new
game, play in the cave, a battle, scene changes, N then Y on the title with the recordings on the
same and on another file system), and rebuilds from the calls it made every state the files could
be in after a crash:

  a kill     after each call, the files exactly as the calls left them;
  a power    after each call, what the disk may hold: each file as of its last sync plus any
  cut        prefix of what was written after it, or the size the metadata committed with a zero
             or a garbage tail after any prefix; renames, removals and creations that no sync of
             their folder (or, for a creation, of the file) made durable undone, newest first.

Each state is laid out in a folder of its own and the game's saving is started on it headless, as
the program does before its title (sparkbunnies-crashcheck). A state passes when the title does not
call anything damaged (but for garbage where the save never synced a byte, which holds no game the
program could know), an offered game continues and replays after more play, what a kill leaves
keeps every record written, and no game of the protocol loses more than a second of play (the frame
ticks it had run by the crash, estimated from the calls' times, less those continued from; and
the age at the crash of the oldest record lost).

  python3 tools/crash_states.py [--size small|full] [--protocols NAME,...] [--must-pass NAME,...]

Prints, for each protocol, the calls traced, the states tried, the worst loss and every kind of
failure with an example. The exit status is 1 when a protocol named by --must-pass failed (all of
them with --must-pass all), 77 when strace or a pseudo-terminal cannot be had, else 0.
"""

import argparse
import copy
import hashlib
import json
import os
import pty
import random
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import fcntl
import termios

TICK_MS = 15
# The promise: a crash loses at most the last second of play.
LOSS_BOUND_TICKS = (1000 + TICK_MS - 1) // TICK_MS
# What the timings of a traced run add to a loss: strace's own delays and a timer's lateness.
LOSS_SLACK_MS = 50
# The journal writes what waits at least this often while frame ticks run.
FLUSH_TICKS = 64
COLS, ROWS = 80, 25
SAVE_NAME = "saved-game.sbrec"
MAGIC = b"SPKBUNNY"
WAIT_S = 10.0

TRACED = ("openat,open,creat,write,pwrite64,writev,lseek,fsync,fdatasync,rename,renameat,"
          "renameat2,unlink,unlinkat,mkdir,mkdirat,rmdir,ftruncate,close,sendfile,"
          "copy_file_range,link,linkat")

ARROWS = {"right": b"\x1b[C", "left": b"\x1b[D", "down": b"\x1b[B", "up": b"\x1b[A"}
ENTER = b"\r"
CTRL_C = b"\x03"


# --- the program in a pseudo-terminal ---------------------------------------------------------

class Game:
    """The program (under strace when `trace` names a file) in a terminal of the game's size."""

    def __init__(self, program, env, args=(), trace=None):
        argv = [program, "--terminal", *args]
        if trace:
            argv = ["strace", "-f", "-ttt", "-xx", "-s", "1048576", "-o", trace, "-e",
                    "trace=" + TRACED, "-e", "signal=none", *argv]
        self.output = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.execvpe(argv[0], argv, env)
            finally:
                os._exit(127)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
        self.status = None

    def read_for(self, seconds, until=None):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if until and until in self.output[-20000:]:
                return True
            ready, _, _ = select.select([self.fd], [], [], 0.02)
            if ready:
                try:
                    self.output += os.read(self.fd, 65536)
                except OSError:
                    break
        return bool(until) and until in self.output[-20000:]

    def wait_for(self, text, seconds=WAIT_S):
        return self.read_for(seconds, text.encode())

    def send(self, data):
        os.write(self.fd, data)

    def program_pid(self):
        """The game's own process: strace's child when traced."""
        kids = []
        try:
            for task in os.listdir(f"/proc/{self.pid}/task"):
                with open(f"/proc/{self.pid}/task/{task}/children") as f:
                    kids += f.read().split()
        except OSError:
            pass
        return int(kids[0]) if kids else self.pid

    def kill(self):
        os.kill(self.program_pid(), signal.SIGKILL)
        return self.finish()

    def finish(self, seconds=WAIT_S):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            self.read_for(0.05)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = status
                break
        else:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.fd)
        return self.status


def environment(state_home, data_home):
    env = {k: v for k, v in os.environ.items()
           if k not in ("COLORTERM", "LC_ALL", "LC_CTYPE", "TMUX", "STY")}
    env.update(TERM="xterm-256color", LANG="C.UTF-8", HOME=os.path.dirname(state_home),
               XDG_STATE_HOME=state_home, XDG_DATA_HOME=data_home,
               # LeakSanitizer cannot run under ptrace.
               ASAN_OPTIONS="detect_leaks=0")
    return env


# --- the protocols ------------------------------------------------------------------------------
# Each plays the traced program from its title on; `setup` plays an untraced one before it, for
# the files a protocol starts from. All end with kill -9, so that the trace holds every call.

def keys_for(g, seconds, keys, gap, rnd):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        g.send(rnd.choice(keys))
        g.read_for(gap)


def into_versus(g, route, seconds=6.0):
    for _ in range(40):
        if b"Versus" in g.output[-20000:]:
            return True
        g.send(ARROWS[route["key"]])
        g.read_for(0.15)
    return g.wait_for("Versus", seconds)


def protocol_new_game(g, route, size, rnd):
    g.wait_for("[Press Enter")
    g.send(ENTER)
    g.wait_for("Grass-Cave I")
    g.read_for(1.5 if size == "small" else 3.0)


def protocol_cave(g, route, size, rnd):
    g.wait_for("[Press Enter")
    g.send(ENTER)
    g.wait_for("Grass-Cave I")
    steps = [ARROWS["left"], ARROWS["up"], ARROWS["down"]]
    keys_for(g, 2.0 if size == "small" else 5.0, steps, 0.3, rnd)
    # Idle: the sync that is due must still come.
    g.read_for(2.0 if size == "small" else 4.0)


def protocol_battle(g, route, size, rnd):
    g.wait_for("[Press Enter")
    g.send(ENTER)
    g.wait_for("Grass-Cave I")
    into_versus(g, route)
    g.read_for(0.5)
    g.send(ENTER)
    g.read_for(0.3)
    keys = [b" ", ARROWS["left"], ARROWS["right"], ARROWS["up"], ARROWS["down"]]
    keys_for(g, 3.0 if size == "small" else 8.0, keys, 0.3, rnd)


def protocol_scenes(g, route, size, rnd):
    g.wait_for("[Press Enter")
    g.send(ENTER)
    g.wait_for("Grass-Cave I")
    g.send(b"h")
    g.read_for(0.6)
    g.send(b"h")
    g.read_for(0.6)
    into_versus(g, route)
    g.read_for(0.4)
    g.send(ENTER)
    g.read_for(0.4)
    for _ in range(1 if size == "small" else 3):
        g.send(b"h")
        g.read_for(0.4)
        g.send(b"h")
        g.read_for(0.4)
    g.read_for(1.5)


def setup_saved_game(program, env, route):
    """A game played a little and left by Ctrl+C: the saved game the title offers."""
    g = Game(program, env)
    g.wait_for("[Press Enter")
    g.send(ENTER)
    g.wait_for("Grass-Cave I")
    g.send(ARROWS["up"])
    g.read_for(1.5)
    g.send(CTRL_C)
    g.finish()


def protocol_new_over_saved(g, route, size, rnd):
    g.wait_for("[Press Enter to continue]")
    g.send(b"n")
    g.wait_for("goes to the recordings")
    g.send(b"y")
    g.wait_for("Grass-Cave I")
    g.read_for(1.5 if size == "small" else 3.0)


PROTOCOLS = {
    # name: (play, setup, recordings on another file system)
    "new-game": (protocol_new_game, None, False),
    "cave": (protocol_cave, None, False),
    "battle": (protocol_battle, None, False),
    "scenes": (protocol_scenes, None, False),
    "new-over-saved": (protocol_new_over_saved, setup_saved_game, False),
    "new-over-saved-other-fs": (protocol_new_over_saved, setup_saved_game, True),
}


# Protocols known to fail, each with why: the test command's run (--must-pass known) fails only
# when another one does, and says when one of these passes. Empty while every protocol passes.
KNOWN_FAILING = {}


# --- reading the trace ----------------------------------------------------------------------

LINE = re.compile(r"^(\d+)\s+(\d+\.\d+)\s+(.*)$")
CALL = re.compile(r"^(\w+)\((.*)\)\s+=\s+(-?\d+|\?)(?:\s.*)?$", re.S)


def hex_string(token):
    token = token.strip()
    if token.endswith("..."):
        token = token[:-3]
    if not (token.startswith('"') and token.endswith('"')):
        return None
    body = token[1:-1]
    return bytes.fromhex(body.replace("\\x", "")) if body else b""


def split_args(text):
    args, depth, quoted, start = [], 0, False, 0
    for i, c in enumerate(text):
        if quoted:
            quoted = c != '"'
        elif c == '"':
            quoted = True
        elif c in "[{(":
            depth += 1
        elif c in "]})":
            depth -= 1
        elif c == "," and depth == 0:
            args.append(text[start:i].strip())
            start = i + 1
    args.append(text[start:].strip())
    return args


SYNC_BEGUN = re.compile(r"^f(?:data)?sync\((\d+)")


def read_trace(path):
    """The calls, in order: (time, name, args, result); unfinished calls joined to their ends."""
    calls, pending, end_time = [], {}, None
    with open(path, encoding="latin-1") as f:
        for raw in f:
            m = LINE.match(raw.rstrip("\n"))
            if not m:
                continue
            pid, t, rest = m.group(1), float(m.group(2)), m.group(3)
            end_time = t
            if rest.endswith("<unfinished ...>"):
                head = rest[: -len("<unfinished ...>")].rstrip()
                pending[pid] = (t, head)
                # A sync another thread makes while the game writes on covers only what was
                # written before it began: the model takes its snapshot here.
                begun = SYNC_BEGUN.match(head)
                if begun:
                    calls.append((t, "sync-begun", [begun.group(1)], 0))
                continue
            resumed = re.match(r"^<\.\.\. \w+ resumed>(.*)$", rest)
            if resumed and pid in pending:
                t, head = pending.pop(pid)
                rest = head + resumed.group(1)
            c = CALL.match(rest)
            if not c or c.group(3) == "?":
                continue
            calls.append((t, c.group(1), split_args(c.group(2)), int(c.group(3))))
    return calls, end_time


# --- the file systems' model ----------------------------------------------------------------

def parent(path):
    return os.path.dirname(path)


class Model:
    """The files under the game's folders as the calls leave them, and what of it is durable."""

    def __init__(self, roots):
        self.roots = roots
        self.names = {}  # path -> inode
        self.dirs = set()
        self.data = {}  # inode -> bytearray, as the calls left it
        self.synced = {}  # inode -> bytes at its last sync
        self.durable_names = {}
        self.durable_dirs = set()
        self.pending = []  # namespace changes no sync made durable yet, oldest first
        self.fds = {}
        self.begun = {}  # fd -> what a sync under way covers: a file's bytes, a folder's changes
        self.next_seq = 0
        self.touched = False
        self.next_inode = 1
        for root in roots:
            for folder, subdirs, files in os.walk(root):
                self.dirs.add(folder)
                for name in files:
                    path = os.path.join(folder, name)
                    with open(path, "rb") as f:
                        ino = self.new_inode(f.read())
                    self.names[path] = ino
                    self.synced[ino] = bytes(self.data[ino])
        self.durable_names = dict(self.names)
        self.durable_dirs = set(self.dirs)

    def ours(self, path):
        return path is not None and any(path == r or path.startswith(r + "/") for r in self.roots)

    def new_inode(self, content=b""):
        ino = self.next_inode
        self.next_inode += 1
        self.data[ino] = bytearray(content)
        return ino

    @staticmethod
    def apply(op, names, dirs):
        kind = op["kind"]
        if kind == "create":
            names[op["path"]] = op["inode"]
        elif kind == "mkdir":
            dirs.add(op["path"])
        elif kind == "rmdir":
            dirs.discard(op["path"])
        elif kind == "unlink":
            names.pop(op["path"], None)
        elif kind == "rename":
            if op["old"] in names:
                names[op["new"]] = names.pop(op["old"])

    def change(self, op, folders):
        self.apply(op, self.names, self.dirs)
        op["unsynced"] = set(folders)
        op["seq"] = self.next_seq
        self.next_seq += 1
        self.pending.append(op)

    def make_durable(self, done):
        keep = []
        for op in self.pending:
            if done(op):
                self.apply(op, self.durable_names, self.durable_dirs)
            else:
                keep.append(op)
        self.pending = keep

    def sync_file(self, ino, content=None):
        self.synced[ino] = bytes(self.data[ino]) if content is None else content
        # A file's sync makes its own creation, and the folders above it, durable: every
        # journaling file system Linux has commits the name with the inode, and with it the
        # changes to the same folders that came before (a journal commits in order).
        creates = [n for n, op in enumerate(self.pending)
                   if op["kind"] == "create" and op["inode"] == ino]
        if not creates:
            return
        last = creates[-1]
        folders = set(ancestors(self.pending[last]["path"]))
        chosen = set()
        for n in range(last, -1, -1):
            op = self.pending[n]
            touched = {parent(op[k]) for k in ("path", "old", "new") if k in op}
            if n == last or (touched & folders) or (op["kind"] == "mkdir" and op["path"] in
                                                    folders):
                chosen.add(id(op))
                folders |= touched
        self.make_durable(lambda op: id(op) in chosen)

    def sync_folder(self, folder, before=None):
        for op in self.pending:
            if before is None or op["seq"] < before:
                op["unsynced"].discard(folder)
        self.make_durable(lambda op: not op["unsynced"])

    def step(self, name, args, result):
        """Applies one call; returns the inode written to, if any. Sets `touched` when the
        call concerned the game's files."""
        self.touched = False
        if result < 0:
            return None
        self.touched = True
        written = self.apply_call(name, args, result)
        return written

    def path_at(self, dirfd, token):
        """A path argument made absolute: relative ones are to the folder dirfd names."""
        raw = hex_string(token)
        if raw is None:
            return None
        path = raw.decode("utf-8", "replace")
        if path.startswith("/") or dirfd is None or dirfd == "AT_FDCWD":
            return path
        try:
            folder = self.fds.get(int(dirfd), {}).get("dir")
        except ValueError:
            folder = None
        return os.path.join(folder, path) if folder else path

    def apply_call(self, name, args, result):
        if name in ("openat", "open", "creat"):
            path = self.path_at(args[0], args[1]) if name == "openat" else self.path_at(None, args[0])
            flags = args[2] if name == "openat" else (args[1] if name == "open" else "O_CREAT")
            if not self.ours(path):
                self.touched = False
                return None
            if path in self.dirs or "O_DIRECTORY" in flags:
                self.fds[result] = {"dir": path}
                return None
            ino = self.names.get(path)
            if ino is None:
                ino = self.new_inode()
                self.change({"kind": "create", "path": path, "inode": ino}, [parent(path)])
            if "O_TRUNC" in flags:
                del self.data[ino][:]
            self.fds[result] = {"inode": ino, "offset": 0, "append": "O_APPEND" in flags}
            return ino if "O_TRUNC" in flags else None
        fd = None
        try:
            fd = int(args[0])
        except (ValueError, IndexError):
            pass
        if name in ("mkdir", "mkdirat", "rmdir"):
            path = self.path_at(args[0], args[1]) if name == "mkdirat" else self.path_at(None, args[0])
            self.touched = self.ours(path)
            if self.touched:
                kind = "rmdir" if name == "rmdir" else "mkdir"
                self.change({"kind": kind, "path": path}, [parent(path)])
            return None
        if name in ("unlink", "unlinkat"):
            path = (self.path_at(args[0], args[1]) if name == "unlinkat"
                    else self.path_at(None, args[0]))
            self.touched = self.ours(path)
            if self.touched:
                kind = "rmdir" if name == "unlinkat" and "AT_REMOVEDIR" in args[2] else "unlink"
                self.change({"kind": kind, "path": path}, [parent(path)])
            return None
        if name in ("rename", "renameat", "renameat2"):
            if name == "rename":
                old, new = self.path_at(None, args[0]), self.path_at(None, args[1])
            else:
                old, new = self.path_at(args[0], args[1]), self.path_at(args[2], args[3])
            self.touched = self.ours(old) or self.ours(new)
            if self.touched:
                self.change({"kind": "rename", "old": old, "new": new}, [parent(old), parent(new)])
            return None
        if name in ("link", "linkat"):
            if name == "link":
                old, new = self.path_at(None, args[0]), self.path_at(None, args[1])
            else:
                old, new = self.path_at(args[0], args[1]), self.path_at(args[2], args[3])
            self.touched = self.ours(new) and old in self.names
            if self.touched:
                self.change({"kind": "create", "path": new, "inode": self.names[old]},
                            [parent(new)])
            return None
        f = self.fds.get(fd)
        if f is None:
            self.touched = False
            return None
        if name == "close":
            del self.fds[fd]
            self.begun.pop(fd, None)
            return None
        if name == "sync-begun":
            self.touched = False
            self.begun[fd] = self.next_seq if "dir" in f else bytes(self.data[f["inode"]])
            return None
        if name in ("fsync", "fdatasync"):
            covered = self.begun.pop(fd, None)
            if "dir" in f:
                self.sync_folder(f["dir"], covered)
            else:
                self.sync_file(f["inode"], covered)
            return None
        if "inode" not in f:
            return None
        ino = f["inode"]
        content = self.data[ino]
        if name == "lseek":
            f["offset"] = result
            return None
        if name == "ftruncate":
            size = int(args[1])
            if size < len(content):
                del content[size:]
            else:
                content.extend(b"\0" * (size - len(content)))
            return ino
        if name in ("write", "pwrite64", "writev"):
            if name == "writev":
                data = b"".join(hex_string(s) or b"" for s in
                                re.findall(r'iov_base=("(?:[^"]*)")', args[1]))
            else:
                data = hex_string(args[1]) or b""
            data = data[:result]
            at = int(args[3]) if name == "pwrite64" else (len(content) if f["append"]
                                                           else f["offset"])
            self.write_at(ino, at, data)
            if name != "pwrite64":
                f["offset"] = at + len(data)
            return ino
        if name in ("sendfile", "copy_file_range"):
            out_fd, in_fd = (fd, int(args[1])) if name == "sendfile" else (int(args[2]), fd)
            src, dst = self.fds.get(in_fd), self.fds.get(out_fd)
            if not src or not dst or "inode" not in src or "inode" not in dst:
                return None
            data = bytes(self.data[src["inode"]][src["offset"]: src["offset"] + result])
            src["offset"] += len(data)
            self.write_at(dst["inode"], dst["offset"], data)
            dst["offset"] += len(data)
            return dst["inode"]
        return None

    def write_at(self, ino, at, data):
        content = self.data[ino]
        if at > len(content):
            content.extend(b"\0" * (at - len(content)))
        content[at: at + len(data)] = data


def ancestors(path):
    out = []
    while True:
        path = parent(path)
        if not path or path == "/":
            return out
        out.append(path)


# --- crash states ------------------------------------------------------------------------------

def common_prefix(a, b):
    n = min(len(a), len(b))
    i = 0
    while i < n and a[i] == b[i]:
        i += 1
    return i


def cuts(lo, hi, stride):
    """Prefix lengths from lo to hi: every one, or every stride-th and both ends."""
    if hi < lo:
        return []
    return sorted(set(range(lo, hi + 1, stride)) | {lo, hi})


def content_variants(vol, syn, stride, rnd):
    """What a power cut may leave of one file: (label, bytes)."""
    vol, syn = bytes(vol), bytes(syn)
    out = [("as last synced", syn)]
    lo = common_prefix(vol, syn)
    for k in cuts(lo, len(vol), stride):
        out.append((f"synced, then {k - lo} of {len(vol) - lo} bytes written after", vol[:k]))
        if k < len(vol):
            tail = len(vol) - k
            out.append((f"{k} bytes, then {tail} zero bytes", vol[:k] + b"\0" * tail))
            out.append((f"{k} bytes, then {tail} garbage bytes",
                        vol[:k] + bytes(rnd.randrange(256) for _ in range(tail))))
    return out


def crash_states(model, stride, rnd):
    """The states a crash right after the model's last call may leave: (label, names, dirs, data)."""
    yield "kill", dict(model.names), set(model.dirs), {i: bytes(d) for i, d in model.data.items()}
    names, dirs = dict(model.durable_names), set(model.durable_dirs)
    layouts = [(0, dict(names), set(dirs))]
    for n, op in enumerate(model.pending, 1):
        Model.apply(op, names, dirs)
        layouts.append((n, dict(names), set(dirs)))
    synced = {i: model.synced.get(i, b"") for i in model.data}
    unsynced = [i for i in model.data if bytes(model.data[i]) != synced[i]]
    for n, names, dirs in layouts:
        where = f"power cut, {n} of {len(model.pending)} unsynced folder changes kept"
        yield where + ", files as last synced", names, dirs, dict(synced)
        for ino in unsynced:
            if ino not in names.values():
                continue
            for label, content in content_variants(model.data[ino], synced[ino], stride, rnd):
                data = dict(synced)
                data[ino] = content
                yield f"{where}, {inode_name(names, ino)}: {label}", names, dirs, data


def inode_name(names, ino):
    return next((os.path.basename(p) for p, i in names.items() if i == ino), "?")


def state_key(names, dirs, data):
    h = hashlib.sha256()
    for path in sorted(names):
        h.update(path.encode() + b"\0" + hashlib.sha256(data.get(names[path], b"")).digest())
    for d in sorted(dirs):
        h.update(b"D" + d.encode() + b"\0")
    return h.hexdigest()


def lay_out(scratch, roots, names, dirs, data):
    """The state in folders of its own: the traced roots become scratch/0, scratch/1, ..."""
    shutil.rmtree(scratch, ignore_errors=True)
    mapped = []
    for n, root in enumerate(roots):
        mapped.append(os.path.join(scratch, str(n)))
        os.makedirs(mapped[-1])

    def where(path):
        for root, to in zip(roots, mapped):
            if path == root or path.startswith(root + "/"):
                return to + path[len(root):]
        return None

    for d in sorted(dirs):
        target = where(d)
        if target:
            os.makedirs(target, exist_ok=True)
    for path, ino in names.items():
        target = where(path)
        if target and os.path.isdir(os.path.dirname(target)):
            with open(target, "wb") as f:
                f.write(data.get(ino, b""))
    return mapped


# --- checking ---------------------------------------------------------------------------------

class Checker:
    def __init__(self, program):
        self.p = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True, env={**os.environ, "ASAN_OPTIONS": "detect_leaks=0"})

    def ask(self, request):
        self.p.stdin.write(json.dumps(request) + "\n")
        self.p.stdin.flush()
        line = self.p.stdout.readline()
        if not line:
            raise RuntimeError("sparkbunnies-crashcheck ended (a crash on this state?)")
        return json.loads(line)

    def close(self):
        self.p.stdin.close()
        self.p.wait()


def game_key(info):
    return (info.get("seed"), info.get("started_at"))


def decode_bytes(checker, scratch, content):
    path = os.path.join(scratch, "decode.sbrec")
    with open(path, "wb") as f:
        f.write(content)
    return checker.ask({"decode": path})


def trace_protocol(name, args, route, scratch_root, rnd):
    """Plays the protocol under strace: its folders, the model of their files before the
    traced run, and the calls."""
    play, setup, other_fs = PROTOCOLS[name]
    home = tempfile.mkdtemp(prefix=f"crash-{name}-", dir=args.disk_folder)
    state_home = os.path.join(home, "state")
    data_home = os.path.join(home, "share")
    if other_fs:
        data_home = tempfile.mkdtemp(prefix=f"crash-{name}-share-", dir=args.other_fs_folder)
    env = environment(state_home, data_home)
    if setup:
        setup(args.program, env, route)
    roots = [state_home, data_home]
    model = Model(roots)
    trace = os.path.join(home, "trace")
    g = Game(args.program, env, ["--seed", str(route["seed"])], trace=trace)
    play(g, route, args.size, rnd)
    g.kill()
    calls, end_time = read_trace(trace)
    return home, data_home if other_fs else None, roots, model, calls, end_time


def check_protocol(name, args, route, checker, rnd):
    scratch = tempfile.mkdtemp(prefix="crash-states-", dir=args.scratch_folder)
    home, other, roots, model, calls, end_time = trace_protocol(name, args, route, scratch, rnd)
    initial = copy.deepcopy(model)
    stride = 1 if args.size == "full" else args.stride

    # The games the files hold, after every call: frame ticks, and when they were written.
    games = {}  # key -> list of (call index, ticks, time)
    for path, ino in model.names.items():
        info = decode_bytes(checker, scratch, bytes(model.data[ino]))
        if "seed" in info:
            games.setdefault(game_key(info), []).append((-1, info["ticks"], 0.0,
                                                         info["whole_size"]))
    timeline = []  # per call: (time, name, args, written inode)
    models_at = []
    for t, call, cargs, result in calls:
        ino = model.step(call, cargs, result)
        timeline.append((t, call, cargs, ino))
        if ino is not None:
            info = decode_bytes(checker, scratch, bytes(model.data[ino]))
            if "seed" in info:
                games.setdefault(game_key(info), []).append(
                    (len(timeline) - 1, info["ticks"], t, info["whole_size"]))
    def crash_time(i):
        """The latest moment a crash right after call i can come: the next call."""
        return timeline[i + 1][0] if i + 1 < len(timeline) else end_time

    def worst_ticks(key, i):
        """The ticks a game had run by a crash after call i, at the worst moment before call
        i + 1: those written by then, and one a TICK_MS since that write, up to those the next
        write holds (or a flush's worth when none follows)."""
        seen = [w for w in games[key] if w[0] <= i]
        if not seen:
            return None
        j, ticks, t, _ = seen[-1]
        later = [w[1] for w in games[key] if w[0] > i]
        cap = later[0] if later else ticks + FLUSH_TICKS
        if j < 0:
            return ticks
        return max(ticks, min(cap, ticks + int((crash_time(i) - t) * 1000 / TICK_MS)))

    seen_states = set()
    results = {"protocol": name, "calls": 0, "states": 0, "failing_states": 0, "failures": {},
               "worst_loss_ms": 0, "worst_loss_at": ""}
    # The states, call by call, on the files as they were before the traced run.
    model = initial
    for i, (t, call, cargs, _) in enumerate(timeline):
        model.step(call, cargs, calls[i][3])
        if not model.touched:
            continue
        results["calls"] += 1
        for label, names, dirs, data in crash_states(model, stride, rnd):
            key = state_key(names, dirs, data)
            if key in seen_states:
                continue
            seen_states.add(key)
            results["states"] += 1
            mapped = lay_out(os.path.join(scratch, "state"), roots, names, dirs, data)
            answer = checker.ask({"start": mapped[0], "data": mapped[1], "play": args.play_ticks})
            where = (f"after file call {results['calls']} "
                     f"({describe_call(call, cargs, calls[i][3])}); {label}")
            faults = 0
            for fault, loss in judge(answer, games, worst_ticks, crash_time, i, label, names,
                                     data, model.synced, args.slack_ms):
                if loss is not None and loss > results["worst_loss_ms"]:
                    results["worst_loss_ms"] = loss
                    results["worst_loss_at"] = where
                if fault:
                    faults += 1
                    entry = results["failures"].setdefault(fault, {"count": 0, "example": None})
                    entry["count"] += 1
                    if entry["example"] is None and args.dump:
                        lay_out(os.path.join(args.dump, f"{name}-{len(results['failures'])}"),
                                roots, names, dirs, data)
                    if entry["example"] is None:
                        entry["example"] = {"state": where, "title": answer.get("title"),
                                            "after_enter": answer.get("after_enter"),
                                            "farewell": answer.get("farewell", "").strip()}
            if faults:
                results["failing_states"] += 1
    if not args.keep:
        shutil.rmtree(home, ignore_errors=True)
        if other:
            shutil.rmtree(other, ignore_errors=True)
        shutil.rmtree(scratch, ignore_errors=True)
    return results


def describe_call(call, cargs, result):
    shown = []
    for a in cargs[:3]:
        s = hex_string(a)
        if s is not None:
            text = s.decode("utf-8", "replace")
            shown.append(repr(os.path.basename(text) if "/" in text else
                              (f"{len(s)} bytes" if len(s) > 24 or not text.isprintable()
                               else text)))
        else:
            shown.append(a if len(a) < 30 else a[:27] + "...")
    return f"{call}({', '.join(shown)}) = {result}"


def judge(answer, games, worst_ticks, crash_time, i, label, names, data, synced, slack_ms):
    """(fault or None, loss in ms or None) for each thing the state is checked for."""
    if "error" in answer:
        yield "the checker failed: " + answer["error"], None
        return
    said = (answer.get("title") or "") + " " + (answer.get("after_enter") or "")
    # Garbage where a save never synced a byte leaves a file that holds no recording the game
    # can know: setting it aside is right (what it cost is counted below). A file of zeros, or
    # one cut short, is no saved game, or the game it holds.
    ino = next((ino for path, ino in names.items() if path.endswith("/" + SAVE_NAME)), None)
    save = data.get(ino, b"")
    never_synced = ino is not None and not synced.get(ino)
    foreign = save.strip(b"\0") and (not save.startswith(MAGIC) or
                                     ("garbage" in label and never_synced))
    if "damaged" in said and not foreign:
        yield "the title calls the save damaged", None
    if answer.get("offered") and not answer.get("continued"):
        yield "an offered game does not continue", None
    after = answer.get("save_after")
    if after is not None and after.get("replays") is False:
        yield "the continued save does not replay", None
    # What of each game the start kept: (frame ticks, bytes of whole records).
    found = {}

    def keep(key, ticks, size):
        old = found.get(key, (0, 0))
        found[key] = (max(old[0], ticks), max(old[1], size))

    before = answer.get("save_before") or {}
    if answer.get("continued") and "seed" in answer:
        size = before.get("whole_size", 0) if game_key(before) == game_key(answer) else 0
        keep(game_key(answer), answer["ticks"], size)
    for rec in answer.get("recordings", []) + answer.get("state_files", []):
        if "seed" in rec and ".damaged" not in os.path.basename(rec["path"]):
            if rec["path"].endswith("saved-game.sbrec") and not answer.get("continued"):
                continue
            keep(game_key(rec), rec["ticks"], rec["whole_size"])
    for key, history in games.items():
        worst = worst_ticks(key, i)
        if worst is None:
            continue
        ticks, size = found.get(key, (0, 0))
        loss_ms = max(0, worst - ticks) * TICK_MS
        written = [w for w in history if w[0] <= i]
        lost = [w for w in written if w[3] > size]
        if lost:
            # The oldest play lost was written then: its age at the crash is what was lost.
            first = lost[0]
            age = (crash_time(i) - first[2]) * 1000 if first[0] >= 0 else float("inf")
            loss_ms = max(loss_ms, age)
            if label == "kill":
                yield "a kill loses play that was written", None
        loss_ms = int(loss_ms) if loss_ms != float("inf") else 10**9
        if loss_ms > LOSS_BOUND_TICKS * TICK_MS + slack_ms:
            yield ("more than a second of play lost" if key in found
                   else "a game of more than a second lost"), loss_ms
        else:
            yield None, loss_ms


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default="build-test", help="the build with the program")
    parser.add_argument("--program", help="the program (default BUILD/sparkbunnies)")
    parser.add_argument("--checker", help="default BUILD/sparkbunnies-crashcheck")
    parser.add_argument("--size", choices=("small", "full"), default="full")
    parser.add_argument("--stride", type=int, default=16,
                        help="at the small size, every n-th prefix of unsynced bytes")
    parser.add_argument("--slack-ms", type=int, default=LOSS_SLACK_MS,
                        help="what a loss may exceed a second by: the traced run's own delays")
    parser.add_argument("--play-ticks", type=int, default=20,
                        help="frame ticks played on each continued game")
    parser.add_argument("--protocols", default=",".join(PROTOCOLS))
    parser.add_argument("--must-pass", default="all",
                        help="protocols whose failure fails the run: all, none, known (all "
                             "but those KNOWN_FAILING names), or names")
    parser.add_argument("--disk-folder", default=tempfile.gettempdir(),
                        help="where the traced program's home goes")
    parser.add_argument("--other-fs-folder", default="/dev/shm",
                        help="a folder on another file system, for the recordings")
    parser.add_argument("--scratch-folder", default=None, help="where states are laid out")
    parser.add_argument("--seed", type=int, default=1, help="of the key timings and garbage")
    parser.add_argument("--json", help="also write the figures here")
    parser.add_argument("--keep", action="store_true", help="keep the traces and homes")
    parser.add_argument("--dump", help="lay out the first state of each failure here")
    args = parser.parse_args()
    args.program = args.program or os.path.join(args.build, "sparkbunnies")
    args.checker = args.checker or os.path.join(args.build, "sparkbunnies-crashcheck")
    if args.scratch_folder is None:
        args.scratch_folder = args.other_fs_folder if os.path.isdir(args.other_fs_folder) else None
    if not shutil.which("strace"):
        print("crash states: skipped, strace is not installed", file=sys.stderr)
        return 77
    if subprocess.run(["strace", "-o", os.devnull, "true"], capture_output=True).returncode:
        print("crash states: skipped, strace cannot trace here", file=sys.stderr)
        return 77
    try:
        os.close(os.openpty()[0])
    except OSError:
        print("crash states: skipped, no pseudo-terminal can be opened here", file=sys.stderr)
        return 77
    for p in (args.program, args.checker):
        if not os.access(p, os.X_OK):
            print(f"crash states: no {p}: build it first", file=sys.stderr)
            return 2
    names = [n for n in args.protocols.split(",") if n]
    for n in names:
        if n not in PROTOCOLS:
            print(f"crash states: no protocol '{n}' (there are {', '.join(PROTOCOLS)})",
                  file=sys.stderr)
            return 2
    if any(PROTOCOLS[n][2] for n in names) and same_file_system(args.disk_folder,
                                                                args.other_fs_folder):
        print(f"crash states: {args.disk_folder} and {args.other_fs_folder} are one file system: "
              "the other-fs protocols do not cross one", file=sys.stderr)
    if args.must_pass == "all":
        must = set(names)
    elif args.must_pass == "none":
        must = set()
    elif args.must_pass == "known":
        must = set(names) - set(KNOWN_FAILING)
    else:
        must = set(args.must_pass.split(","))
    checker = Checker(args.checker)
    route = checker.ask({"route": True})
    if "error" in route:
        print("crash states: " + route["error"], file=sys.stderr)
        return 2
    rnd = random.Random(args.seed)
    report, failed = [], []
    total = 0
    for n in names:
        r = check_protocol(n, args, route, checker, rnd)
        report.append(r)
        total += r["states"]
        loss_ms = r["worst_loss_ms"]
        loss_text = "a whole game" if loss_ms >= 10**9 else f"{loss_ms} ms"
        verdict = "FAILED" if r["failures"] else "ok"
        print(f"{n}: {r['calls']} file calls, {r['states']} crash states, "
              f"{r['failing_states']} failing, worst loss {loss_text}: {verdict}")
        if r["worst_loss_at"] and r["failures"]:
            print(f"    worst loss {r['worst_loss_at']}")
        for fault, entry in sorted(r["failures"].items(), key=lambda kv: -kv[1]["count"]):
            ex = entry["example"]
            print(f"  {entry['count']} states: {fault}")
            print(f"    e.g. {ex['state']}")
            print(f"    the title said: {ex['title']!r}" +
                  (f", after Enter: {ex['after_enter']!r}" if ex["after_enter"] else ""))
            if ex["farewell"]:
                print("    the program said: " + ex["farewell"].replace("\n", " / "))
        if r["calls"] == 0 or r["states"] == 0:
            print(f"  nothing traced: the program made no call on its files", file=sys.stderr)
            failed.append(n)
        elif r["failures"] and n in must:
            failed.append(n)
        elif r["failures"] and n in KNOWN_FAILING:
            print(f"  (known: {KNOWN_FAILING[n]})")
        elif n in KNOWN_FAILING:
            print(f"  {n} passes now: take it off KNOWN_FAILING in tools/crash_states.py")
    checker.close()
    print(f"crash states: {total} states of {len(names)} protocols tried; "
          f"{'failed: ' + ', '.join(failed) if failed else 'no protocol that must pass failed'}")
    if args.json:
        with open(args.json, "w") as f:
            json.dump(report, f, indent=1)
    return 1 if failed else 0


def same_file_system(a, b):
    try:
        return os.stat(a).st_dev == os.stat(b).st_dev
    except OSError:
        return True


if __name__ == "__main__":
    sys.exit(main())
