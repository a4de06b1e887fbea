#!/usr/bin/env python3
"""The cabinet's page in a real browser.

Plays 20 games with the payout lab against the platform simulator (a real variable folder with a
money record), adds an open stake to the record, and makes a second folder from it with a foreign
journal, a hall of fame of hostile names and a torn hand history. For each folder it runs
`tidewick-admin report`, opens DIR/cabinet.html in headless Chromium through its DevTools protocol
and checks the page as rendered against the files as tidewick-admin's own text commands read them
(`journal`, `settings`, `scores`, `money` and `history`, all --json): every journal meter, the
payout meters and their bands, every hall-of-fame name and score, the open items first and every
line of the money record, the records' cross-checks, the last ten games newest first with each hand's cards (red for hearts
and diamonds), pot, winner and prize; an anchor #game-N shows that game at the top of the window.
It fails on any request the page makes (Chromium runs behind a proxy that refuses), any link to
the network, any script, and any error in the console. Screenshots go to
BUILD/screens/cabinet-report-NAME.png.

Exit status 0 when every check holds, 1 otherwise, 77 (skipped) when Chromium is not installed.

Usage: cabinet_page_browser.py --build BUILD [--keep DIR]
"""
import argparse
import base64
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sim_page_browser import SKIP, Browser, number_matches  # noqa: E402

SUITS = {"c": "\u2663", "d": "\u2666", "h": "\u2665", "s": "\u2660"}
HOSTILE_NAMES = [
    '<img src="http://198.51.100.7/pixel.png">',
    "</td></tr></table><script>console.error('escaped?')</script>",
    "A&B \"Q\" 'R' <b>",
]

# What the page shows, read from the rendered document.
READ_PAGE = r"""
(() => {
  const text = e => e ? e.innerText.trim() : null;
  const out = {title: document.title, url: document.URL};
  out.figures = [...document.querySelectorAll('[data-key]')].map(e => [e.dataset.key, e.innerText]);
  out.problems = [...document.querySelectorAll('.problem')].map(e => e.innerText);
  out.fame = [...document.querySelectorAll('tr.fame-entry')].map(r => [...r.cells].map(c => c.innerText));
  out.open = [...document.querySelectorAll('#money-open tr.open-item')].map(r => ({
    line: r.cells[0].innerText, item: r.cells[1].innerText, amount: r.cells[2].innerText}));
  out.money = [...document.querySelectorAll('table.money tr[data-line]')].map(r => ({
    line: r.dataset.line, marked: r.classList.contains('open-item'), item: r.cells[3].innerText,
    amount: r.cells[4].innerText, outcome: r.cells[5].innerText}));
  out.moneyOpenTop = (() => {
    const open = document.getElementById('money-open'), all = document.querySelector('table.money');
    return !!(open && all && (open.compareDocumentPosition(all) & Node.DOCUMENT_POSITION_FOLLOWING));
  })();
  out.games = [...document.querySelectorAll('section.game')].map(g => ({
    id: g.id, game: g.dataset.game, heading: text(g.querySelector('h3')), end: text(g.querySelector('.gameend')),
    prize: text(g.querySelector('.prize')),
    hands: [...g.querySelectorAll('div.hand')].map(h => ({
      hand: h.dataset.hand,
      seats: [...h.querySelectorAll('tr.seat')].map(r => ({
        name: r.cells[0].innerText,
        cards: [...r.querySelectorAll('.card')].map(c => ({
          letters: c.dataset.card, shown: c.innerText, colour: getComputedStyle(c).color}))})),
      boards: [...h.querySelectorAll('td.board')].map(b => [...b.querySelectorAll('.card')].map(c => c.dataset.card)),
      streets: [...h.querySelectorAll('table.streets tr')].map(r => r.innerText),
      result: text(h.querySelector('.result'))}))}));
  out.charts = [...document.querySelectorAll('svg.chart')].map(s => {
    const box = s.getBoundingClientRect();
    return {label: s.getAttribute('aria-label'), width: box.width, height: box.height, text: s.textContent};
  });
  out.bandBars = [...document.querySelectorAll('g.band-bar')].map(g => [g.dataset.band, g.querySelector('.count').textContent]);
  out.links = [];
  for (const e of document.querySelectorAll('*'))
    for (const a of e.attributes)
      if (/^(src|href|xlink:href|srcset|poster|action|data|background)$/i.test(a.name))
        out.links.push(a.value);
  out.images = document.images.length;
  out.scripts = document.scripts.length;
  out.height = Math.ceil(document.documentElement.scrollHeight);
  return JSON.stringify(out);
})()
"""

RED, BLACK = "rgb(204, 0, 0)", "rgb(17, 17, 17)"


def run(command, timeout=240):
    result = subprocess.run(command, capture_output=True, text=True, timeout=timeout)
    return result.returncode, result.stdout, result.stderr


def admin_json(build, command, path, *extra):
    status, output, errors = run([os.path.join(build, "tools", "admin", "tidewick-admin"), command, *extra,
                                  "--json", path])
    if status != 0:
        return None
    return output


def pence_of(shown):
    """"£12.05" or "-£0.40" as pence; None for anything else."""
    match = re.fullmatch(r"(-?)\u00a3(\d[\d,]*)\.(\d\d)", shown.strip())
    if not match:
        return None
    pence = int(match.group(2).replace(",", "")) * 100 + int(match.group(3))
    return -pence if match.group(1) else pence


def card_shown(letters):
    rank = "10" if letters[0] == "T" else letters[0]
    return rank + SUITS[letters[1]]


def write_high_scores(path, names):
    """A HighScores.dat of the given names, best first: count, then per entry the name's length
    and bytes, 8 16-bit date numbers, the score, no extra values, lifetime 0."""
    data = struct.pack("<I", len(names))
    for i, name in enumerate(names):
        raw = name.encode("latin-1")
        data += struct.pack("<I", len(raw)) + raw
        data += struct.pack("<8H", 2027, 1, 2, 5, 12, 30, 0, 0)
        data += struct.pack("<IIi", 1000 - i, 0, 0)
    with open(path, "wb") as out:
        out.write(data)


def check_page(browser, build, folder, page_path, name, screens, faults, expect):
    with open(page_path, encoding="utf-8") as page_file:
        source = page_file.read()
    for match in re.finditer(r"""\s(?:src|href|xlink:href|srcset)\s*=\s*["']?\s*(?:[a-z][a-z0-9+.-]*:|//)""",
                             source, re.I):
        faults.append(f"{name}: the page links outside itself: {match.group(0).strip()}")
    if re.search(r"url\(\s*['\"]?(?!#)", source) or "@import" in source or "@font-face" in source:
        faults.append(f"{name}: the page's style reaches for an outside resource")

    url = "file://" + os.path.abspath(page_path)
    browser.load(url)
    shown = json.loads(browser.evaluate(READ_PAGE))
    faults += browser.page_faults(name, url)
    if shown["url"] != url or not shown["title"].startswith("Cabinet report"):
        faults.append(f"{name}: the browser shows {shown['url']} titled {shown['title']!r}, not the report")
    if shown["scripts"] or shown["images"]:
        faults.append(f"{name}: the page carries {shown['scripts']} scripts and {shown['images']} images")
    for link in shown["links"]:
        if not link.startswith("#"):
            faults.append(f"{name}: rendered link outside the page: {link}")
    # a screenshot of the whole page, as tall as Chromium draws in one go
    screen = os.path.join(screens, f"cabinet-report-{name}.png")
    browser.screenshot(screen, min(shown["height"], 16000))

    figures = {}
    for key, text in shown["figures"]:
        if key in figures and figures[key] != text:
            faults.append(f"{name}: {key} shown twice, as {figures[key]!r} and {text!r}")
        figures[key] = text
    variable = folder

    # the journal
    journal = admin_json(build, "journal", os.path.join(variable, "Journal.dat"))
    if journal is None:
        if not any("Journal.dat" in p for p in shown["problems"]):
            faults.append(f"{name}: the journal cannot be read but the page does not say so")
        if any(key.startswith("journal/") for key in figures):
            faults.append(f"{name}: journal meters shown from a journal that cannot be read")
    else:
        journal = json.loads(journal)
        expected = {}
        for element in journal["elements"]:
            expected["journal/" + element["name"]] = element["total"]
            for tag in element["tags"]:
                expected["journal/" + element["name"] + "/" + tag["tag"]] = tag["value"]
        for key, value in expected.items():
            if key not in figures or not number_matches(figures[key], value):
                faults.append(f"{name}: {key} shown as {figures.get(key)!r}, the journal has {value}")
        bars = {}
        for element in journal["elements"]:
            if element["name"] == "Game Plays":
                for tag in element["tags"]:
                    if re.fullmatch(r"Level\d", tag["tag"]):
                        bars[int(tag["tag"][5])] = tag["value"]
        drawn = {int(band): int(count.replace(",", "")) for band, count in shown["bandBars"]}
        if {band: count for band, count in drawn.items() if count} != bars:
            faults.append(f"{name}: the band chart draws {drawn}, the journal counts {bars}")
        extra = [key for key in figures if key.startswith("journal/") and key not in expected]
        if extra:
            faults.append(f"{name}: the page shows journal meters the file does not hold: {extra}")

    # the payout meters and their bands
    settings = admin_json(build, "settings", os.path.join(variable, "GameSettings.dat"))
    if settings is None:
        faults.append(f"{name}: GameSettings.dat cannot be read")
    else:
        for meter in json.loads(settings)["meters"]:
            key = f"meter/{meter['group']}/{meter['name']}"
            value = figures.get(key + "/value", "").replace(" p", "")
            if not number_matches(value, meter["value"]):
                faults.append(f"{name}: {key} shown as {value!r}, the file has {meter['value']}")
            if figures.get(key + "/band", "").strip() != str(meter["band"]):
                faults.append(f"{name}: {key} in band {figures.get(key + '/band')!r}, the file gives {meter['band']}")
            chart = next((c for c in shown["charts"] if meter["name"] in (c["label"] or "")), None)
            if not chart:
                faults.append(f"{name}: no chart of the meter {meter['name']}")
            else:
                if chart["width"] < 600 or chart["height"] < 80:
                    faults.append(f"{name}: the chart of {meter['name']} is drawn {chart['width']}x{chart['height']}")
                for words in ("band 0 pays least", f"band {meter['band']}", "(pence)", "now "):
                    if words not in chart["text"]:
                        faults.append(f"{name}: the chart of {meter['name']} does not say {words!r}")
    if pence_of(figures.get("price/0/priceOfPlay", "")) != 100:
        faults.append(f"{name}: the price of play shows as {figures.get('price/0/priceOfPlay')!r}")

    # the hall of fame, names as the players typed them
    scores = admin_json(build, "scores", os.path.join(variable, "HighScores.dat"))
    entries = json.loads(scores)["entries"] if scores else []
    rows = [(row[1], int(row[2].replace(",", "")), row[3]) for row in shown["fame"]]
    if rows != [(e["name"], e["score"], e["date"]) for e in entries]:
        faults.append(f"{name}: the hall of fame shows {rows[:5]}..., the file holds "
                      f"{[(e['name'], e['score'], e['date']) for e in entries][:5]}...")
    for hostile in expect.get("names", []):
        if hostile not in [row[0] for row in rows]:
            faults.append(f"{name}: the name {hostile!r} is not shown as typed")

    # the money record: open items first, every line newest first
    money = admin_json(build, "money", os.path.join(variable, "MoneyRecord.jsonl"))
    if money is None:
        faults.append(f"{name}: the money record cannot be read")
    else:
        money = json.loads(money)
        by_number = {line["n"]: line for line in money["lines"]}
        if [int(item["line"]) for item in shown["open"]] != money["open"]:
            faults.append(f"{name}: the page's open items are {shown['open']}, the record's {money['open']}")
        if money["open"] and not shown["moneyOpenTop"]:
            faults.append(f"{name}: the open items do not stand above the record")
        for item in shown["open"]:
            line = by_number.get(int(item["line"]))
            if not line or pence_of(item["amount"]) != line["pence"] or item["item"] != line["item"]:
                faults.append(f"{name}: open item {item} does not match the record's {line}")
        numbers = [int(row["line"]) for row in shown["money"]]
        if numbers != sorted(by_number, reverse=True):
            faults.append(f"{name}: the record's lines are shown as {numbers[:8]}..., not newest first")
        for row in shown["money"]:
            line = by_number.get(int(row["line"]), {})
            if pence_of(row["amount"]) != line.get("pence") or row["item"] != line.get("item") or \
                    not row["outcome"].startswith(("OPEN " if int(row["line"]) in money["open"] else "")
                                                  + line.get("outcome", "?")):
                faults.append(f"{name}: money line {row} does not match {line}")
            if row["marked"] != (int(row["line"]) in money["open"]):
                faults.append(f"{name}: money line {row['line']} marked open: {row['marked']}")
        if expect.get("open") and not money["open"]:
            faults.append(f"{name}: the record was meant to hold an open item")

    # the last ten games, newest first, hand by hand
    history = admin_json(build, "history", os.path.join(variable, "HandHistory.jsonl"), "--games", "10")
    lines = [json.loads(line) for line in (history or "").splitlines()]
    order = []
    for line in reversed(lines):
        if line["game"] not in order:
            order.append(line["game"])
    if [int(g["game"]) for g in shown["games"]] != order:
        faults.append(f"{name}: the page recalls games {[g['game'] for g in shown['games']]}, the history {order}")
    for game in shown["games"]:
        number = int(game["game"])
        if game["id"] != f"game-{number}" or not game["heading"].replace(",", "").endswith(str(number)):
            faults.append(f"{name}: game {number} stands as {game['id']!r} {game['heading']!r}")
        hands = [l for l in lines if l["game"] == number and l["type"] == "hand"]
        closing = next((l for l in lines if l["game"] == number and l["type"] == "game"), None)
        if closing:
            if closing["name"] not in game["end"]:
                faults.append(f"{name}: game {number} does not name {closing['name']!r}")
            if (pence_of(game["prize"]) if game["prize"] else 0) != closing["prize"]:
                faults.append(f"{name}: game {number} prize shown as {game['prize']!r}, the history has "
                              f"{closing['prize']}")
        if [int(h["hand"]) for h in game["hands"]] != [h["hand"] for h in hands]:
            faults.append(f"{name}: game {number} shows hands {[h['hand'] for h in game['hands']]}")
            continue
        for shown_hand, hand in zip(game["hands"], hands):
            where = f"{name}: game {number} hand {hand['hand']}"
            for seat, side in zip(shown_hand["seats"], ("player", "opponent")):
                letters = [c["letters"] for c in seat["cards"]]
                if letters != hand["cards"][side]:
                    faults.append(f"{where}: the {side}'s cards are {letters}, the history has {hand['cards'][side]}")
                for card in seat["cards"]:
                    if card["shown"] != card_shown(card["letters"]):
                        faults.append(f"{where}: {card['letters']} is shown as {card['shown']!r}")
                    if card["colour"] != (RED if card["letters"][1] in "dh" else BLACK):
                        faults.append(f"{where}: {card['letters']} is drawn in {card['colour']}")
            if shown_hand["seats"] and shown_hand["seats"][1]["name"] != hand["opponent"]:
                faults.append(f"{where}: the opponent shows as {shown_hand['seats'][1]['name']!r}")
            boards = [b for b in shown_hand["boards"] if b]
            if (boards[-1] if boards else []) != hand["cards"]["board"][:len(boards[-1]) if boards else 0] or \
                    (len(hand["cards"]["board"]) >= 3 and not boards):
                faults.append(f"{where}: the board shows as {boards}, the history has {hand['cards']['board']}")
            result = hand["result"]
            if f"{result['pot']:,} chips" not in shown_hand["result"]:
                faults.append(f"{where}: the result {shown_hand['result']!r} does not give the pot {result['pot']}")
            winner = {"player": closing["name"] if closing else "Player", "opponent": hand["opponent"]}.get(
                result["winner"])
            if winner and not shown_hand["result"].startswith(winner + " wins"):
                faults.append(f"{where}: the result {shown_hand['result']!r}, the winner is {result['winner']}")
            if result["showdown"] and not all(n in shown_hand["result"] for n in result["hands"].values()):
                faults.append(f"{where}: the showdown {shown_hand['result']!r} does not name {result['hands']}")
            actions = " ".join(shown_hand["streets"])
            for action in hand["actions"]:
                if action["action"] not in actions:
                    faults.append(f"{where}: the action {action['action']} is not shown")
    # the cross-checks: a lab run's records agree; a journal that cannot be read compares with nothing
    for key in ("agree/games", "agree/stakes"):
        verdict = figures.get(key, "").strip()
        wanted = "agree" if journal is not None else "cannot compare"
        if verdict != wanted:
            faults.append(f"{name}: {key} says {verdict!r}, not {wanted!r}")
    for words in expect.get("problems", []):
        if not any(words in p for p in shown["problems"]):
            faults.append(f"{name}: the page does not say {words!r} (it says {shown['problems']})")
    if not expect.get("problems") and shown["problems"]:
        faults.append(f"{name}: the page reports problems: {shown['problems']}")

    # "what happened in game N": the anchor brings the game to the top of the window
    if shown["games"]:
        game = shown["games"][len(shown["games"]) // 2]["game"]
        browser.call("Emulation.clearDeviceMetricsOverride")
        browser.load("about:blank")
        browser.load(f"{url}#game-{game}")
        top = browser.evaluate(f"document.getElementById('game-{game}').getBoundingClientRect().top")
        if abs(top) > 2 or browser.evaluate("window.scrollY") <= 0:
            faults.append(f"{name}: #game-{game} leaves the game {top} px from the top of the window")
        data = browser.call("Page.captureScreenshot", {"format": "png"}, timeout=60)["data"]
        with open(os.path.join(screens, f"cabinet-report-{name}-game-{game}.png"), "wb") as out:
            out.write(base64.b64decode(data))
    size = os.path.getsize(screen)
    if size < 20000:
        faults.append(f"{name}: the screenshot {screen} is only {size} bytes")
    print(f"{name}: {len(figures)} figures, {len(rows)} hall-of-fame entries, {len(shown['money'])} money lines "
          f"({len(shown['open'])} open), {len(shown['games'])} games, screenshot {screen}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--keep", help="write the folders and pages here and keep them")
    options = parser.parse_args()
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("SKIP: Chromium is not installed (Debian chromium)")
        return SKIP
    build = os.path.abspath(options.build)
    screens = os.path.join(build, "screens")
    os.makedirs(screens, exist_ok=True)
    work = options.keep or tempfile.mkdtemp(prefix="tidewick-cabinet-page-")
    faults = []

    # a real variable folder: 20 games against the platform simulator, then a stake left open
    lab = os.path.join(work, "lab")
    status, output, errors = run([os.path.join(build, "tidewick-sim"), "--games", "20", "--seed", "3",
                                  "--player", "random", "--platform", "pipe", "--out", lab])
    if status != 0:
        print(f"FAULT: tidewick-sim exited {status}: {output}{errors}")
        return 1
    played = os.path.join(lab, "variable")
    record = os.path.join(played, "MoneyRecord.jsonl")
    with open(record, encoding="utf-8") as record_file:
        last = json.loads(record_file.read().splitlines()[-1])
    with open(record, "a", encoding="utf-8") as record_file:
        record_file.write(json.dumps({"n": last["n"] + 1, "time": last["time"], "item": "stake", "pence": 100,
                                      "game": last["game"] + 1, "outcome": "unresolved", "before": 100,
                                      "how": "no answer"}, separators=(",", ":")) + "\n")

    # the same folder after a bad day: a foreign journal, hostile names, a torn last hand
    damaged = os.path.join(work, "damaged")
    shutil.copytree(played, damaged)
    with open(os.path.join(damaged, "Journal.dat"), "wb") as out:
        out.write(b"not a journal" * 20)
    write_high_scores(os.path.join(damaged, "HighScores.dat"), HOSTILE_NAMES + ["ANN"])
    with open(os.path.join(damaged, "HandHistory.jsonl"), "a", encoding="utf-8") as out:
        out.write('{"type":"hand","game":99,"ha')

    folders = [
        ("lab", played, {"open": True}),
        ("damaged", damaged, {"open": True, "names": HOSTILE_NAMES,
                              "problems": ["Journal.dat is not a journal of this game",
                                           "1 line of the history could not be read"]}),
    ]
    browser = Browser(chromium, os.path.join(work, "profile"))
    try:
        browser.open_page()
        for name, folder, expect in folders:
            out = os.path.join(work, name + "-page")
            status, output, errors = run([os.path.join(build, "tools", "admin", "tidewick-admin"), "report",
                                          "--out", out, folder])
            if status != 0:
                faults.append(f"{name}: tidewick-admin report exited {status}: {output}{errors}")
                continue
            check_page(browser, build, folder, os.path.join(out, "cabinet.html"), name, screens, faults, expect)
    finally:
        browser.close()
        if not options.keep:
            shutil.rmtree(work, ignore_errors=True)
    for fault in faults:
        print("FAULT:", fault)
    print("the cabinet's page holds in the browser" if not faults else f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
