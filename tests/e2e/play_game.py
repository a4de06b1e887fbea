#!/usr/bin/env python3
"""A paid game end to end: the real tidewick against the real tidewick-shell on the loopback
address, driven by real X pointer events (xdotool) on the game's 800x600 window.

Coins go in through the simulator while the menu shows; PLAY takes the stake; a name is typed on
the on-screen keyboard; the deck is cut; hands are played by clicking the offered buttons and by
letting the decision timer press; optionally a monkey clicks at random; MENU leaves and the game
exits. Afterwards the simulator's ledger and audit log, the journal, the payout meter "Main", the
high scores and the hand history must agree with each other and with what was clicked, the error
log must hold only expected lines and no running marker may be left.

Pictures of every screen reached go to <screens>/e2e-<kind>-NN-<what>.png.

usage: play_game.py --build DIR --kind pipe|comma|automation [--monkey SECONDS] [--hands SECONDS]
                    [--refill] [--rss-every SECONDS]
--refill puts coins in again whenever the monkey has spent them, so that a long monkey keeps
buying games; --rss-every samples the game's resident memory (VmRSS) that often and prints the
samples at the end (for soaks).
Exit 0 on success, 1 on failure, 77 when it cannot run here (no display, no xdotool, no media).
"""

import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import threading
import time

SKIP = 77
PRICE = 100  # pence: the price of play of price group 0 as shipped
COINS = 500  # pence inserted once on the first menu

# Per kind: the simulator's dialect, its port, the user key that makes the game attach to it, and
# the audit lines of the game asking for its credit and taking a stake (with the answer that took it).
KINDS = {
    "pipe": {"dialect": "pipe", "port": "6667", "user_key": "itbox",
             "credit_read": " pipe < ASKC|", "stake": r" pipe < USEC\|", "taken": r" pipe > TELC\|"},
    "comma": {"dialect": "comma", "port": "6667", "user_key": "open",
              "credit_read": " comma < CGET\\r", "stake": r" comma < CUSE,", "taken": r" comma > CTEL,"},
    "automation": {"dialect": "pipe", "port": "0", "user_key": "gamestec",
                   "credit_read": " automation < call 15", "stake": r" automation < call (31|32) ",
                   "taken": r" automation > .* result 1( |$)"},
}

# Design pixels (the window is 800x600, so design and window coordinates are the same).
PLAY = (700, 580)
MENU = (125, 580)
KEY_X = [80, 152, 213, 290, 358, 432, 499, 580, 654, 723]
ENTER = (694, 550)
BUTTON_X, BUTTON_BOTTOM_Y, BUTTON_STEP = 742, 501, 46  # offered buttons, bottom to top
TABLE_MIDDLE = (400, 330)


def key_centre(letter):
    index = ord(letter) - ord("A")
    if index < 10:
        return KEY_X[index], 400
    if index < 20:
        return KEY_X[index - 10], 475
    return [80, 152, 220, 290, 358, 432][index - 20], 550


def admin_program(build):
    for where in ("tidewick-admin", "tools/admin/tidewick-admin"):
        if os.path.exists(os.path.join(build, where)):
            return os.path.join(build, where)
    return None


class Failure(Exception):
    pass


class Run:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.kind = args.kind
        self.dialect = KINDS[self.kind]
        self.folder = os.path.join(self.build, "e2e", self.kind)
        # the variable folder the platform assigns: the automation object's is "~system"
        self.variable = "~system" if self.kind == "automation" else "variable"
        self.screens = os.path.join(self.build, "screens")
        self.shell = None
        self.game = None
        self.window = None
        self.picture = 0
        self.clicks = []  # (what, x, y)
        self.started = time.monotonic()
        self.coins = 0  # pence put in through the simulator
        self.refills = 0
        self.rss = []  # (seconds since the start, VmRSS in KiB) of the game
        self.sampling = threading.Event()
        self.exit_problems = []

    # ---------------------------------------------------------------- helpers

    def log(self, text):
        print("[%6.1f s] %s" % (time.monotonic() - self.started, text), flush=True)

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def audit_lines(self):
        try:
            with open(self.path("tidewick-shell.audit"), encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def ledger(self):
        values = {}
        with open(self.path("tidewick-shell.ledger")) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 2 and parts[0] in ("credit", "bank"):
                    values[parts[0]] = int(parts[1])
        return values["credit"], values["bank"]

    def credit_reads(self):
        """Audit lines of the game asking for its credit (the menu asks while it runs)."""
        return [line for line in self.audit_lines() if self.dialect["credit_read"] in line]

    def stake_answers(self):
        """The stakes the simulator took: its answers to the game's stake commands."""
        lines = self.audit_lines()
        channel = " %s > " % ("automation" if self.kind == "automation" else self.dialect["dialect"])
        taken = []
        for i, line in enumerate(lines):
            if re.search(self.dialect["stake"], line):
                answer = next((l for l in lines[i + 1:] if channel in l), "")
                if re.search(self.dialect["taken"], answer):
                    taken.append(line)
        return taken

    def history(self):
        lines = []
        path = self.path(self.variable, "HandHistory.jsonl")
        if os.path.exists(path):
            with open(path) as f:
                raws = f.read().split("\n")
            # the last piece is a line still being written, or nothing
            for raw in raws[:-1]:
                if raw.strip():
                    lines.append(json.loads(raw))
        return lines

    def admin(self, *arguments):
        out = subprocess.run([admin_program(self.build), *arguments, "--json"],
                             cwd=self.folder, capture_output=True, text=True, timeout=30)
        if out.returncode != 0:
            raise Failure("tidewick-admin %s failed: %s" % (" ".join(arguments), out.stderr))
        return json.loads(out.stdout)

    def scores(self):
        """(name, score) of the hall of fame; a fresh cabinet's starts with made-up entries."""
        if not os.path.exists(self.path(self.variable, "HighScores.dat")):
            return []
        return [(e["name"], e["score"]) for e in self.admin("scores", self.variable + "/HighScores.dat")["entries"]]

    def main_meter(self):
        meters = self.admin("settings", self.variable + "/GameSettings.dat")["meters"]
        return next(m["value"] for m in meters if m["name"] == "Main" and m["group"] == 0)

    def wait_for(self, what, test, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.game and self.game.poll() is not None:
                raise Failure("the game ended (exit %s) while waiting for %s" % (self.game.returncode, what))
            value = test()
            if value:
                return value
            time.sleep(0.2)
        raise Failure("timed out after %d s waiting for %s" % (timeout, what))

    def xdo(self, *arguments):
        subprocess.run(["xdotool", *map(str, arguments)], check=True, timeout=20)

    def click(self, what, x, y):
        # A press and its release in the same frame would be lost: hold the button a little.
        self.xdo("mousemove", "--window", self.window, x, y, "mousedown", 1, "sleep", "0.08", "mouseup", 1)
        self.clicks.append((what, x, y))

    def capture(self, what):
        self.picture += 1
        name = os.path.join(self.screens, "e2e-%s-%02d-%s.png" % (self.kind, self.picture, what))
        subprocess.run(["import", "-window", str(self.window), name], check=True, timeout=30,
                       capture_output=True)
        self.log("picture %s" % os.path.basename(name))

    def find_window(self):
        def search():
            for how in (["--pid", str(self.game.pid)], ["--name", r"^Tidewick\. "]):
                out = subprocess.run(["xdotool", "search", "--onlyvisible", *how], capture_output=True,
                                     text=True)
                for window in out.stdout.split():
                    if window in self.windows_before:
                        continue
                    geometry = subprocess.run(["xdotool", "getwindowgeometry", window],
                                              capture_output=True, text=True).stdout
                    if "800x600" in geometry:
                        return window
            return None

        self.window = self.wait_for("the game's 800x600 window", search, 60)
        self.log("window %s" % self.window)

    # ---------------------------------------------------------------- the run

    def prepare(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        os.makedirs(self.path("endpoints"), mode=0o700)
        os.makedirs(self.screens, exist_ok=True)
        for old in os.listdir(self.screens):
            if old.startswith("e2e-%s-" % self.kind):
                os.remove(os.path.join(self.screens, old))
        os.symlink(os.path.join(self.build, "media", "data.qpk"), self.path("data.qpk"))
        with open(self.path("User.ini"), "w") as f:
            f.write("[PlatformCommunicationProtocols]=[%s]\r\n" % self.dialect["user_key"])
        self.env = dict(os.environ, ALSOFT_DRIVERS="null", TIDEWICK_AUTOMATION_DIR=self.path("endpoints"))
        self.env.pop("TIDEWICK_VIDEO", None)
        out = subprocess.run(["xdotool", "search", "--name", "."], capture_output=True, text=True)
        self.windows_before = set(out.stdout.split())

    def start_shell(self):
        self.shell_out = open(self.path("tidewick-shell.out"), "w")
        self.shell = subprocess.Popen(
            [os.path.join(self.build, "tidewick-shell"), "--dialect", self.dialect["dialect"],
             "--port", self.dialect["port"], "--line-port", "0",
             "--ledger", self.path("tidewick-shell.ledger"), "--audit", self.path("tidewick-shell.audit"),
             "--endpoint-dir", self.path("endpoints")],
            stdin=subprocess.PIPE, stdout=self.shell_out, stderr=subprocess.STDOUT, text=True, env=self.env)

        def ready():
            with open(self.path("tidewick-shell.out")) as f:
                return "ready port=" in f.read()

        deadline = time.monotonic() + 10
        while not ready():
            if self.shell.poll() is not None or time.monotonic() > deadline:
                with open(self.path("tidewick-shell.out")) as f:
                    raise Failure("the simulator did not start: %s" % f.read())
            time.sleep(0.1)

    def operator(self, command):
        self.shell.stdin.write(command + "\n")
        self.shell.stdin.flush()

    def start_game(self):
        self.game_out = open(self.path("tidewick.out"), "w")
        self.game = subprocess.Popen([os.path.join(self.build, "tidewick")], cwd=self.folder, env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=self.game_out, stderr=subprocess.STDOUT)
        self.find_window()

    def menu_with_coins(self):
        # The menu reads the credit when it opens; its fades and the camera move take ~1.5 s.
        self.wait_for("the menu to ask for the credit", self.credit_reads, 60)
        time.sleep(2.5)
        self.capture("menu-insert-coins")
        self.scores_before = self.scores()
        # a fresh cabinet: no settings file yet, every payout meter starts at 0
        self.main_before = self.main_meter() if os.path.exists(self.path(self.variable, "GameSettings.dat")) else 0.0
        # PLAY with nothing in: the game must not even ask for a stake.
        self.click("PLAY without credit", *PLAY)
        time.sleep(1.5)
        if self.stake_answers() or self.ledger() != (0, 0):
            raise Failure("PLAY without credit changed the ledger")
        reads = len(self.credit_reads())
        self.operator("coin %d" % COINS)
        self.coins += COINS
        self.wait_for("the menu to read the new credit", lambda: len(self.credit_reads()) > reads + 1, 10)
        time.sleep(1.0)
        self.capture("menu-start")

    def buy_game(self):
        self.click("PLAY", *PLAY)
        self.wait_for("the stake to leave the ledger", lambda: self.ledger() == (COINS - PRICE, 0), 10)
        self.log("stake taken: credit %d bank %d" % self.ledger())
        time.sleep(1.0)
        if len(self.stake_answers()) != 1 or self.ledger() != (COINS - PRICE, 0):
            raise Failure("one PLAY took %d stakes" % len(self.stake_answers()))
        with open(self.path("tidewick-shell.out")) as f:
            if "credit %d bank 0" % (COINS - PRICE) not in f.read().splitlines():
                raise Failure("the simulator did not print the new credit by itself")

    def enter_name(self, name):
        time.sleep(2.5)  # panel slides in (1 s); presses before that are ignored
        self.capture("name-entry")
        for letter in name:
            self.click("key " + letter, *key_centre(letter))
            time.sleep(0.35)
        time.sleep(0.5)
        self.capture("name-typed")
        self.click("ENTER", *ENTER)

    def cut_deck(self):
        # ladder introduction (about 5 s), then the deck is laid out for the cut, which waits
        # 10 s for a press anywhere before it cuts by itself
        time.sleep(9.0)
        self.capture("table-cut")
        self.click("cut", *TABLE_MIDDLE)
        time.sleep(2.0)

    def play_hands(self, seconds):
        """Clicks the second offered button once (a call or a bet), then only the lowest one (a
        fold or a check, which can never lose the whole stack, so the match outlives the clicks);
        a click where no button is shown does nothing. Once a hand with a clicked action has ended
        (or after `seconds`, however slow the machine) it stays idle until the decision timer has
        pressed for the player."""
        start = time.monotonic()
        slot = 1
        shots = 0
        while time.monotonic() < start + seconds and not self.history_game_lines() \
                and not self.player_actions(auto=False):
            if shots < 2 and time.monotonic() > start + 4 + 6 * shots:
                self.capture("table-hand-%d" % (shots + 1))
                shots += 1
            self.click("button slot %d" % slot, BUTTON_X, BUTTON_BOTTOM_Y - BUTTON_STEP * slot)
            slot = 0
            time.sleep(1.2)
        self.log("idle: the decision timer presses for the player")
        # the decision timer lasts up to 25 s on the first rung; a hand line follows the press
        self.wait_for("an automatic press in the hand history",
                      lambda: self.player_actions(auto=True) or self.history_game_lines(), 90)
        self.capture("table-idle")

    def player_actions(self, auto):
        """The player's own actions in the finished hands, clicked (auto False) or pressed by
        the decision timer (auto True)."""
        return [a for line in self.history() if line.get("type") == "hand"
                for a in line["actions"] if a["seat"] in (0, "player")
                and a["action"] not in ("SB", "BB") and a["auto"] == auto]

    def history_game_lines(self):
        return len([line for line in self.history() if line.get("type") == "game"])

    def monkey(self, seconds):
        """Seeded random clicks anywhere but on MENU's corner. At the table they press the offered
        buttons and the bet box, in the name entry they type, on the menu they open the rules and
        the hall of fame, and PLAY (or its price sticker) buys another game while credit and bank
        last: the checks count every stake the simulator took. The menu still leaves by itself
        after 30 s without such a press; the monkey then stops early."""
        seed = int(os.environ.get("TIDEWICK_E2E_SEED", "20261213"))
        rng = random.Random(seed)
        self.log("monkey: %d s of random clicks (seed %d)" % (seconds, seed))
        start = time.monotonic()
        clicks = 0
        minute = 0
        next_refill_check = start
        while time.monotonic() < start + seconds and self.game.poll() is None:
            x, y = rng.randrange(0, 800), rng.randrange(0, 600)
            # MENU on the menu ends the whole run; the monkey leaves that corner alone
            if x < 260 and y > 545:
                continue
            if not self.while_running(lambda: self.click("monkey", x, y)):
                break
            clicks += 1
            if time.monotonic() - start >= 60 * (minute + 1):
                minute += 1
                self.log("monkey: %d clicks; %d stakes, %d history lines"
                         % (clicks, len(self.stake_answers()), len(self.history())))
                # a picture a minute, the last one being the picture after the monkey
                if start + seconds - time.monotonic() > 10 and \
                        not self.while_running(lambda: self.capture("monkey-%d-min" % minute)):
                    break
            if self.args.refill and time.monotonic() >= next_refill_check:
                next_refill_check = time.monotonic() + 5
                if sum(self.ledger()) < PRICE:
                    self.operator("coin %d" % COINS)
                    self.coins += COINS
                    self.refills += 1
                    self.log("monkey: %d pence put in again" % COINS)
            time.sleep(rng.uniform(0.05, 0.4))
        self.log("monkey: %d clicks in %.0f s; %d stakes" % (clicks, time.monotonic() - start, len(self.stake_answers())))
        if self.game.poll() is None:
            self.while_running(lambda: self.capture("after-monkey"))
        else:
            self.log("the menu's idle timer left the game during the monkey's time")

    def while_running(self, action):
        """Runs an X action on the game's window; False when it failed because the game has
        exited (the window went away under it)."""
        try:
            action()
            return True
        except subprocess.CalledProcessError:
            try:
                self.game.wait(5)
            except subprocess.TimeoutExpired:
                pass
            if self.game.poll() is None:
                raise
            return False

    def back_to_menu(self):
        """No more presses: a match ends by itself after 30 idle seconds; then the menu asks for
        the credit again."""
        def all_matches_over():
            return self.history_game_lines() >= len(self.stake_answers())

        def menu_or_gone(reads):
            return self.game.poll() is not None or len(self.credit_reads()) > reads

        # An idle match ends at the first river reached more than 30 s after its hand began, or
        # when the automatic presses have lost every chip; which comes first depends on the cards,
        # so the wait lasts as long as hands keep ending and fails only when the table stalls.
        hands = len(self.history())
        deadline = time.monotonic() + 120
        while not all_matches_over():
            if len(self.history()) > hands:
                hands = len(self.history())
                deadline = time.monotonic() + 120
            if time.monotonic() > deadline or self.game.poll() is not None:
                raise Failure("the matches did not end (%d game lines, %d stakes, %d hands)"
                              % (self.history_game_lines(), len(self.stake_answers()), hands))
            time.sleep(0.5)
        reads = len(self.credit_reads())
        deadline = time.monotonic() + 30
        while not menu_or_gone(reads):
            if time.monotonic() > deadline:
                raise Failure("no menu after the match")
            time.sleep(0.2)
        if self.game.poll() is None:
            time.sleep(2.0)
            self.while_running(lambda: self.capture("menu-after-game"))

    def leave(self):
        if self.game.poll() is not None or not self.while_running(lambda: self.click("MENU", *MENU)):
            # a match that ended early in the monkey's time leaves the menu idle for 30 s
            self.log("the menu's idle timer had already left the game")
        try:
            self.game.wait(30)
        except subprocess.TimeoutExpired:
            raise Failure("the game did not exit after MENU")
        self.log("the game exited with %d" % self.game.returncode)
        # the files are still checked: a sanitizer's report at exit must not hide a wrong ledger
        if self.game.returncode != 0:
            self.exit_problems.append("the game exited with %d" % self.game.returncode)

    # ---------------------------------------------------------------- the checks

    def check(self, name):
        problems = []
        credit, bank = self.ledger()
        stakes = self.stake_answers()
        history = self.history()
        games = [line for line in history if line.get("type") == "game"]
        hands = [line for line in history if line.get("type") == "hand"]
        journal = {e["name"]: e for e in self.admin("journal", self.variable + "/Journal.dat")["elements"]}
        scores = self.scores()
        main_after = self.main_meter()

        def expect(condition, text):
            if not condition:
                problems.append(text)

        plays = journal.get("Total Game Plays", {}).get("total", -1)
        prizes = sum(g["prize"] for g in games if g["paid"])
        self.log("ledger credit %d bank %d; stakes %d; journal plays %d exits %d; games %d hands %d; prizes %d"
                 % (credit, bank, len(stakes), plays, journal.get("Game Exits", {}).get("total", -1),
                    len(games), len(hands), prizes))
        expect(len(stakes) >= 1, "no stake was taken")
        expect(plays == len(stakes), "journal \"Total Game Plays\" %d, stakes taken %d" % (plays, len(stakes)))
        expect(journal.get("Game Exits", {}).get("total") == 1, "journal \"Game Exits\" is not 1")
        expect(journal.get("Game Launches", {}).get("total") == 1, "journal \"Game Launches\" is not 1")
        expect(len(games) == len(stakes), "%d game lines in the history for %d stakes" % (len(games), len(stakes)))
        expect(credit + bank == self.coins - PRICE * len(stakes) + prizes,
               "ledger %d + %d does not match %d - %d stakes + prizes %d"
               % (credit, bank, self.coins, len(stakes), prizes))
        # the simulator takes a stake from the credit first and the rest from the bank, where the
        # prizes go (the automation object's detach moves odd pence of the bank to the credit)
        from_bank = max(0, PRICE * len(stakes) - COINS)
        expect(self.kind == "automation" or self.refills > 0 or (credit, bank) == (max(0, COINS - PRICE * len(stakes)), prizes - from_bank),
               "ledger credit %d bank %d, but %d stakes and prizes %d leave credit %d bank %d"
               % (credit, bank, len(stakes), prizes, max(0, COINS - PRICE * len(stakes)), prizes - from_bank))
        charge = PRICE * 0.40  # the shipped payout percentage: a game at 100 pence lowers "Main" by 40
        expected_main = self.main_before - charge * len(stakes) + prizes
        expect(abs(main_after - expected_main) < 0.02,
               "payout meter Main %.2f, expected %.2f (before %.2f)" % (main_after, expected_main, self.main_before))
        # hands belong to the games played, in order
        numbers = sorted({h["game"] for h in hands})
        expect(numbers == sorted(g["game"] for g in games) or not hands,
               "hand lines name games %s, game lines %s" % (numbers, [g["game"] for g in games]))
        expect(len(hands) >= 1, "no hand was played")
        player = [a for h in hands for a in h["actions"] if a["seat"] in (0, "player")
                  and a["action"] not in ("SB", "BB")]
        expect(any(not a["auto"] for a in player), "no action of the player came from a click")
        expect(any(a["auto"] for a in player), "the decision timer never pressed for the player")
        expect(games and games[0]["name"] == name, "the first game's name is %r, typed %r"
               % (games[0]["name"] if games else None, name))
        # every entry the run added comes from a game, and every game that beat the lowest
        # entry it met is in
        added = [e for e in scores if e not in self.scores_before]
        made = [(g["name"], g["score"]) for g in games if g["score"] > 0]
        for entry in added:
            # a fresh cabinet's hall of fame is filled with made-up entries counting down from 20
            made_up = entry[1] <= 20 and entry not in made
            expect(entry in made or made_up, "the hall of fame gained %r, which no game made" % (entry,))
        lowest = min((s for _, s in self.scores_before), default=0)
        for entry in made:
            if entry[1] > lowest:
                expect(entry in scores, "%r scored above the hall of fame's lowest but is not in it" % (entry,))
        # the error log and the running marker
        expect(not os.path.exists(self.path(self.variable, "output", "executing")), "the running marker was left")
        error_log = self.path(self.variable, "output", "error.txt")
        expected = re.compile(r"silent|no sound|audio|OpenAL|ALC", re.I)
        if os.path.exists(error_log):
            with open(error_log, encoding="latin-1") as f:
                for line in f.read().splitlines():
                    if line.strip() and not expected.search(line):
                        problems.append("error.txt: " + line)
        return problems

    def sample_rss(self, every):
        """Samples the game's VmRSS every `every` seconds until the game ends or finish() is called."""
        def resident():
            try:
                with open("/proc/%d/status" % self.game.pid) as f:
                    for line in f:
                        if line.startswith("VmRSS:"):
                            return int(line.split()[1])
            except (OSError, ValueError):
                pass
            return None

        def run():
            while self.game.poll() is None:
                kib = resident()
                if kib is not None:
                    self.rss.append((time.monotonic() - self.started, kib))
                if self.sampling.wait(every):
                    break

        threading.Thread(target=run, daemon=True).start()

    def report_rss(self):
        if not self.rss:
            return
        self.log("game VmRSS samples (s: MiB): " +
                 ", ".join("%.0f: %.1f" % (at, kib / 1024.0) for at, kib in self.rss))
        values = [kib for _, kib in self.rss]
        self.log("game VmRSS: first %.1f MiB, lowest %.1f, highest %.1f, last %.1f (%d samples)"
                 % (values[0] / 1024.0, min(values) / 1024.0, max(values) / 1024.0, values[-1] / 1024.0,
                    len(values)))

    def finish(self):
        self.sampling.set()
        if self.game and self.game.poll() is None:
            self.game.kill()
            self.game.wait()
        if self.shell and self.shell.poll() is None:
            self.shell.stdin.close()
            self.shell.terminate()
            try:
                self.shell.wait(10)
            except subprocess.TimeoutExpired:
                self.shell.kill()
                self.shell.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--kind", choices=sorted(KINDS), required=True)
    parser.add_argument("--monkey", type=float, default=0)
    parser.add_argument("--hands", type=float, default=120)
    parser.add_argument("--name", default="TIDE")
    parser.add_argument("--refill", action="store_true")
    parser.add_argument("--rss-every", type=float, default=0)
    args = parser.parse_args()

    if not os.environ.get("DISPLAY"):
        print("SKIPPED: no X display (DISPLAY is not set); run under xvfb-run")
        return SKIP
    for tool in ("xdotool", "import"):
        if not shutil.which(tool):
            print("SKIPPED: %s is not installed (apt-get install xdotool imagemagick)" % tool)
            return SKIP
    if not admin_program(args.build):
        print("SKIPPED: tidewick-admin is not built")
        return SKIP
    for need in ("tidewick", "tidewick-shell", "media/data.qpk"):
        if not os.path.exists(os.path.join(args.build, need)):
            print("SKIPPED: %s is not built" % need)
            return SKIP

    run = Run(args)
    try:
        run.prepare()
        run.start_shell()
        run.start_game()
        if args.rss_every > 0:
            run.sample_rss(args.rss_every)
        run.menu_with_coins()
        run.buy_game()
        run.enter_name(args.name)
        run.cut_deck()
        run.play_hands(args.hands)
        if args.monkey > 0:
            run.monkey(args.monkey)
        run.back_to_menu()
        run.leave()
        run.finish()
        problems = run.exit_problems + run.check(args.name)
    except Failure as failure:
        problems = [str(failure)]
    except (subprocess.CalledProcessError, subprocess.TimeoutExpired, OSError, ValueError) as error:
        problems = ["%s: %s" % (type(error).__name__, error)]
    finally:
        run.finish()
    run.report_rss()
    run.log("clicks: %d (%s)" % (len(run.clicks), ", ".join(sorted({c[0].split()[0] for c in run.clicks}))))
    for problem in problems:
        print("FAILED: " + problem)
    if not problems:
        print("passed: %s in %.0f s" % (args.kind, time.monotonic() - run.started))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
