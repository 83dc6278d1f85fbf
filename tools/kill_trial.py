#!/usr/bin/env python3
"""kill -9 at random moments, and whether the next start continues the game.

Plays the real program in a pseudo-terminal, trial after trial in one private home: each trial
starts the program, checks its title (the game in progress offered, nothing called damaged),
continues the saved game or starts one, plays in the cave, walks into a battle and fights, or
switches scenes (the versus screen, the encyclopedia), and kills the program with SIGKILL at a
random moment of it; or kills it during start-up, while it looks at the save. The next trial's
start is the check of the last one's kill: a game that was in progress must be offered and must
continue after Enter.

What a kill loses is play the program had not written yet: the time from the save's last growth
to the last screen drawn before the kill (keys are written as they come, frame ticks about once a
second). Each trial's loss is reported; over a second is a failure.

  python3 tools/kill_trial.py [--kills N] [--build DIR] [--seed N]

The exit status is 1 when a trial failed, 77 when no pseudo-terminal can be had.
"""

import argparse
import os
import random
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import crash_states as cs  # noqa: E402

LOSS_BOUND_MS = 1000
# A fresh home now and then keeps the games short, so that continuing one stays quick.
TRIALS_PER_HOME = 12
KINDS = ("start-up", "cave", "battle", "scenes")
SHOWN_FAILURES = 12


class Trial(cs.Game):
    """The program, with the times its save grew and its screen was drawn."""

    def __init__(self, program, env, save, args=()):
        self.save = save
        self.save_size = os.path.getsize(save) if os.path.exists(save) else -1
        self.save_grew = None
        self.last_output = None
        super().__init__(program, env, args)

    def read_for(self, seconds, until=None):
        end = time.monotonic() + seconds
        found = False
        while True:
            before = len(self.output)
            found = super().read_for(min(0.01, max(0.0, end - time.monotonic())), until)
            now = time.monotonic()
            if len(self.output) > before:
                self.last_output = now
            try:
                size = os.path.getsize(self.save)
            except OSError:
                size = -1
            if size != self.save_size:
                self.save_size = size
                self.save_grew = now
            if found or now >= end:
                return found


def title_of(g):
    """What the title said of saving: offered, damaged, another copy, or nothing."""
    g.wait_for("[Press Enter")
    g.read_for(0.3)
    text = g.output
    if b"damaged" in text:
        return "damaged"
    # The continue prompt, or the saved-game line of the versions before it.
    if b"[Press Enter to continue]" in text or b"A game is saved" in text:
        return "offered"
    if b"Another copy" in text:
        return "in use"
    return "none"


def play(g, kind, route, rnd, offered):
    """Gets into the kind's scene; returns the moment the kill's random delay counts from."""
    if kind == "cave":
        g.send(cs.ENTER)
        g.wait_for("Grass-Cave I", 3.0)
        keys = [cs.ARROWS["left"], cs.ARROWS["up"], cs.ARROWS["down"], cs.ARROWS["right"]]
        g.read_for(0.2)
        return lambda: g.send(rnd.choice(keys))
    # A battle and the scene changes start from a new game of the seed that walks into one.
    if offered:
        g.send(b"n")
        g.wait_for("goes to the recordings", 3.0)
        g.send(b"y")
    else:
        g.send(cs.ENTER)
    g.wait_for("Grass-Cave I", 3.0)
    cs.into_versus(g, route, 3.0)
    g.read_for(0.2)
    if kind == "battle":
        g.send(cs.ENTER)
        g.read_for(0.3)
        keys = [b" ", cs.ARROWS["left"], cs.ARROWS["right"], cs.ARROWS["up"], cs.ARROWS["down"]]
        return lambda: g.send(rnd.choice(keys))
    # Scene changes, with no key after them to carry what waits to the file: Enter on the
    # versus screen, and now and then the encyclopedia opened and closed in the battle.
    g.send(cs.ENTER)
    if rnd.random() < 0.5:
        g.read_for(0.3)
        g.send(b"h")
        g.read_for(0.4)
        g.send(b"h")
    return None


def check_headless(checker, home, scratch, in_progress):
    """The state the kill left, started on headless as the title does: the faults it shows."""
    shutil.rmtree(scratch, ignore_errors=True)
    for part in ("state", "share"):
        if os.path.isdir(os.path.join(home, part)):
            shutil.copytree(os.path.join(home, part), os.path.join(scratch, part))
    answer = checker.ask({"start": os.path.join(scratch, "state"),
                          "data": os.path.join(scratch, "share"), "play": 20})
    said = (answer.get("title") or "") + " " + (answer.get("after_enter") or "")
    if "error" in answer:
        return ["the checker failed: " + answer["error"]]
    faults = []
    if "damaged" in said:
        faults.append("the save is called damaged: " +
                      answer.get("farewell", "").strip().replace("\n", " / "))
    elif in_progress and not answer.get("offered"):
        faults.append("the game in progress is not offered")
    elif answer.get("offered") and not answer.get("continued"):
        faults.append("the offered game does not continue")
    after = answer.get("save_after")
    if after is not None and after.get("replays") is False:
        faults.append("the continued save does not replay")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--kills", type=int, default=300)
    parser.add_argument("--build", default="build-test")
    parser.add_argument("--program")
    parser.add_argument("--checker")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--folder", default=tempfile.gettempdir(), help="where the homes go")
    args = parser.parse_args()
    program = args.program or os.path.join(args.build, "sparkbunnies")
    checker_path = args.checker or os.path.join(args.build, "sparkbunnies-crashcheck")
    for p in (program, checker_path):
        if not os.access(p, os.X_OK):
            print(f"kill trial: no {p}: build it first", file=sys.stderr)
            return 2
    checker = cs.Checker(checker_path)
    route = checker.ask({"route": True})
    scratch = tempfile.mkdtemp(prefix="kill-trial-check-",
                               dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    rnd = random.Random(args.seed)
    home = None
    in_progress = False  # a game was in progress when the last kill came
    failures, losses, by_kind = [], [], {k: 0 for k in KINDS}
    fresh = True
    for trial in range(args.kills):
        # After a failure the next trial starts afresh, so that one fault is counted once.
        if fresh or trial % TRIALS_PER_HOME == 0:
            fresh = False
            if home:
                shutil.rmtree(home, ignore_errors=True)
            home = tempfile.mkdtemp(prefix="kill-trial-", dir=args.folder)
            in_progress = False
        failed_before = len(failures)
        state_home, data_home = os.path.join(home, "state"), os.path.join(home, "share")
        save = os.path.join(state_home, "sparkbunnies", "saved-game.sbrec")
        env = cs.environment(state_home, data_home)
        kind = rnd.choice(KINDS)
        by_kind[kind] += 1
        g = Trial(program, env, save, ["--seed", str(route["seed"])])
        if kind == "start-up":
            delay = rnd.uniform(0.0, 0.6)
            g.read_for(delay)
            g.kill()
            for fault in check_headless(checker, home, scratch, in_progress):
                failures.append(f"trial {trial + 1} (start-up), killed {delay * 1000:.0f} ms in: "
                                f"{fault}")
            fresh = len(failures) > failed_before
            continue
        said = title_of(g)
        where = f"trial {trial + 1} ({kind})"
        if said == "damaged":
            failures.append(f"{where}: the title called the save damaged")
        elif in_progress and said != "offered":
            failures.append(f"{where}: the game in progress was not offered (the title: {said})")
        continued_from = len(g.output)
        step = play(g, kind, route, rnd, said == "offered")
        if said == "offered" and kind == "cave" and b"damaged" in g.output[continued_from:]:
            failures.append(f"{where}: Enter called the offered game damaged")
        in_progress = True
        delay = rnd.uniform(0.0, 3.0 if kind != "scenes" else 1.0)
        end = time.monotonic() + delay
        while time.monotonic() < end:
            if step:
                step()
            g.read_for(min(rnd.uniform(0.05, 0.4), max(0.0, end - time.monotonic())))
        killed_at = time.monotonic()
        g.kill()
        for fault in check_headless(checker, home, scratch, in_progress):
            failures.append(f"{where}, killed {delay * 1000:.0f} ms in: {fault}")
        if g.save_grew is not None and g.last_output is not None:
            # Play drawn after the save last grew was not written when the kill came.
            losses.append(max(0.0, min(g.last_output, killed_at) - g.save_grew) * 1000)
            if losses[-1] > LOSS_BOUND_MS:
                failures.append(f"{where}: {losses[-1]:.0f} ms of play unwritten at the kill")
        fresh = len(failures) > failed_before
    # The last kill's check.
    g = Trial(program, cs.environment(os.path.join(home, "state"), os.path.join(home, "share")),
              os.path.join(home, "state", "sparkbunnies", "saved-game.sbrec"))
    said = title_of(g)
    g.kill()
    if said == "damaged" or (in_progress and said != "offered"):
        failures.append(f"the last trial: the title said {said}")
    shutil.rmtree(home, ignore_errors=True)
    shutil.rmtree(scratch, ignore_errors=True)
    checker.close()

    print(f"kill trial: {args.kills} kills ({', '.join(f'{n} {k}' for k, n in by_kind.items())})")
    if losses:
        ordered = sorted(losses)
        p95 = ordered[min(len(ordered) - 1, int(len(ordered) * 0.95))]
        print(f"  play unwritten at the kill: median {statistics.median(ordered):.0f} ms, "
              f"95th percentile {p95:.0f} ms, worst {ordered[-1]:.0f} ms")
    print(f"  {len(failures)} failed")
    kinds = {}
    for f in failures:
        kind = f.split("(")[1].split(")")[0] if "(" in f else "?"
        kinds[kind] = kinds.get(kind, 0) + 1
    if kinds:
        print("  by moment: " + ", ".join(f"{n} {k}" for k, n in sorted(kinds.items())))
    for f in failures[:SHOWN_FAILURES]:
        print("    " + f)
    if len(failures) > SHOWN_FAILURES:
        print(f"    and {len(failures) - SHOWN_FAILURES} more")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
