#!/usr/bin/env python3
"""The payout lab's page in a real browser.

Runs tidewick-sim for short runs (the stand-alone arithmetic, a faulted platform simulator, and a
run whose gnuplot is missing), opens each DIR/report.html in headless Chromium through its DevTools
protocol, and checks the page as rendered: every figure of report.json is on it with the same
value, every difference of report.txt is listed, the five charts are drawn (or, without gnuplot,
the page says they are missing), nothing is requested but the page itself (Chromium runs behind a
proxy that refuses, and every request the page makes is seen), no src or href points at the
network, and nothing goes to the console as an error. A screenshot of each page goes to
BUILD/screens/sim-report-NAME.png.

Exit status 0 when every check holds, 1 otherwise, 77 (skipped) when Chromium is not installed.

Usage: sim_page_browser.py --build BUILD [--keep DIR]
"""
import argparse
import base64
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
CHART_TITLES = [
    'The payout meter "Main" after each game, with its band thresholds',
    "Achieved payout against the configured percentage",
    "Prizes won",
    "Opponents beaten",
    "Game length",
]

# What the page shows, read from the rendered document.
READ_PAGE = r"""
(() => {
  const out = {title: document.title, url: document.URL};
  out.figures = [...document.querySelectorAll('[data-key]')].map(e => [e.dataset.key, e.innerText]);
  out.differences = [...document.querySelectorAll('ol.differences li')].map(e => e.innerText);
  const missing = document.getElementById('charts-missing');
  out.chartsMissing = missing ? missing.innerText : null;
  out.charts = [...document.querySelectorAll('svg.chart')].map(s => {
    const box = s.getBoundingClientRect();
    return {label: s.getAttribute('aria-label'), width: box.width, height: box.height,
            text: s.textContent};
  });
  out.links = [];
  for (const e of document.querySelectorAll('*'))
    for (const a of e.attributes)
      if (/^(src|href|xlink:href|srcset|poster|action|data|background)$/i.test(a.name))
        out.links.push(a.value);
  out.scripts = document.scripts.length;
  out.height = Math.ceil(document.documentElement.scrollHeight);
  return JSON.stringify(out);
})()
"""


class Browser:
    """Headless Chromium driven through its DevTools protocol over a pipe (fd 3 in, fd 4 out)."""

    def __init__(self, chromium, profile):
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def pipes():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        # Chromium's sandbox refuses to run as root, and only there is it left off
        sandbox = ["--no-sandbox"] if os.geteuid() == 0 else []
        self.process = subprocess.Popen(
            [chromium, "--headless", "--disable-gpu", *sandbox, "--remote-debugging-pipe",
             # any request that reached for the network would fail here rather than leave the machine
             "--proxy-server=127.0.0.1:9", "--user-data-dir=" + profile, "--no-first-run",
             "--hide-scrollbars", "--window-size=1100,900", "about:blank"],
            pass_fds=(3, 4), preexec_fn=pipes, stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def read(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_browser], [], [], left)[0]:
                raise RuntimeError("Chromium did not answer in time")
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("Chromium closed its DevTools pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True, timeout=30):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self.read(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def wait_for(self, method, timeout=30):
        deadline = time.monotonic() + timeout
        for i, event in enumerate(self.events):
            if event.get("method") == method:
                return
        while True:
            event = self.read(deadline)
            self.events.append(event)
            if event.get("method") == method:
                return

    def open_page(self):
        targets = self.call("Target.getTargets", session=False)["targetInfos"]
        page = next(t["targetId"] for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget", {"targetId": page, "flatten": True},
                                 session=False)["sessionId"]
        for domain in ("Network", "Log", "Runtime", "Page"):
            self.call(domain + ".enable")

    def load(self, url):
        self.events.clear()
        self.call("Page.navigate", {"url": url})
        self.wait_for("Page.loadEventFired")
        # anything late (a request started by the page after its load) has time to show
        self.call("Runtime.evaluate", {"expression": "new Promise(r => setTimeout(r, 300))",
                                       "awaitPromise": True})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise RuntimeError("the page's reading failed: " + str(result["exceptionDetails"]))
        return result["result"]["value"]

    def screenshot(self, path, height):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": 1100, "height": max(height, 600), "deviceScaleFactor": 1, "mobile": False})
        data = self.call("Page.captureScreenshot", {"format": "png"}, timeout=60)["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

    def page_faults(self, name, url):
        """What went wrong on the browser's side since the page was opened: any request for
        something other than the page itself, a failed load, a console error or an exception."""
        faults = []
        for event in self.events:
            method, params = event.get("method"), event.get("params", {})
            if method == "Network.requestWillBeSent" and params["request"]["url"] != url:
                faults.append(f"{name}: the page requested {params['request']['url']}")
            elif method == "Network.loadingFailed":
                faults.append(f"{name}: a load failed: {params.get('errorText')}")
            elif method == "Log.entryAdded" and params["entry"]["level"] == "error":
                faults.append(f"{name}: console error: {params['entry'].get('text')}")
            elif method == "Runtime.exceptionThrown":
                faults.append(f"{name}: exception: {params['exceptionDetails'].get('text')}")
            elif method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
                faults.append(f"{name}: console error from the page")
        return faults

    def close(self):
        try:
            self.call("Browser.close", session=False, timeout=10)
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def flatten(value, key=""):
    """report.json as key -> value, lists and objects as key.index and key.name."""
    if isinstance(value, dict):
        out = {}
        for name, item in value.items():
            out.update(flatten(item, f"{key}.{name}" if key else name))
        return out
    if isinstance(value, list):
        out = {}
        for i, item in enumerate(value):
            out.update(flatten(item, f"{key}.{i}"))
        return out
    return {key: value}


def number_matches(shown, expected):
    """A number as the page shows it (grouped, rounded) against the report's."""
    text = shown.strip().replace(",", "").replace("\u2212", "-")
    if not re.fullmatch(r"-?\d+(\.\d+)?", text):
        return False
    decimals = len(text.split(".")[1]) if "." in text else 0
    return abs(float(text) - float(expected)) <= 0.5 * 10 ** -decimals + 1e-5 * abs(float(expected)) + 1e-9


def listed_differences(report_text):
    lines = report_text.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("reconciliation: "))
    return [line[2:] for line in lines[start + 1:] if line.startswith("  ")]


def check_page(browser, folder, name, screens, charts_expected, faults):
    page_path = os.path.join(folder, "report.html")
    with open(page_path, encoding="utf-8") as page_file:
        source = page_file.read()
    with open(os.path.join(folder, "report.json"), encoding="utf-8") as json_file:
        report = flatten(json.load(json_file))
    with open(os.path.join(folder, "report.txt"), encoding="utf-8") as text_file:
        differences = listed_differences(text_file.read())

    # the file as written: nothing that points at the network
    for match in re.finditer(r"""\s(?:src|href|xlink:href|srcset)\s*=\s*["']?\s*(?:[a-z][a-z0-9+.-]*:|//)""",
                             source, re.I):
        faults.append(f"{name}: the page links outside itself: {match.group(0).strip()}")
    if re.search(r"url\(\s*['\"]?(?!#)", source) or "@import" in source:
        faults.append(f"{name}: the page's style reaches for an outside resource")

    url = "file://" + os.path.abspath(page_path)
    browser.load(url)
    shown = json.loads(browser.evaluate(READ_PAGE))
    screen = os.path.join(screens, f"sim-report-{name}.png")
    browser.screenshot(screen, shown["height"])

    # the browser's side: what was requested, what went wrong
    faults += browser.page_faults(name, url)
    if shown["url"] != url or not shown["title"].startswith("Payout lab report"):
        faults.append(f"{name}: the browser shows {shown['url']} titled {shown['title']!r}, not the report")
    if shown["scripts"]:
        faults.append(f"{name}: the page carries {shown['scripts']} scripts")
    for link in shown["links"]:
        if re.match(r"\s*([a-z][a-z0-9+.-]*:|//)", link, re.I):
            faults.append(f"{name}: rendered link outside the page: {link}")

    # every figure of report.json on the page, with the same value
    figures = {}
    for key, text in shown["figures"]:
        if key in figures:
            if figures[key] != text:
                faults.append(f"{name}: {key} shown twice, as {figures[key]!r} and {text!r}")
        figures[key] = text
    for key, expected in report.items():
        if key not in figures:
            faults.append(f"{name}: {key} of report.json is not on the page")
        elif isinstance(expected, str):
            if figures[key].strip() != expected:
                faults.append(f"{name}: {key} shown as {figures[key]!r}, report.json has {expected!r}")
        elif not number_matches(figures[key], expected):
            faults.append(f"{name}: {key} shown as {figures[key]!r}, report.json has {expected}")
    for key in figures:
        if key not in report:
            faults.append(f"{name}: the page shows {key}, which report.json does not have")
    if shown["differences"] != differences:
        faults.append(f"{name}: the page lists the differences {shown['differences']}, report.txt {differences}")

    if charts_expected:
        if shown["chartsMissing"] is not None:
            faults.append(f"{name}: the page says: {shown['chartsMissing']}")
        labels = [chart["label"] for chart in shown["charts"]]
        if labels != CHART_TITLES:
            faults.append(f"{name}: the charts are {labels}, not {CHART_TITLES}")
        for chart in shown["charts"]:
            if chart["width"] < 600 or chart["height"] < 200:
                faults.append(f"{name}: chart {chart['label']!r} drawn {chart['width']}x{chart['height']} px")
            if chart["label"] not in chart["text"]:
                faults.append(f"{name}: chart {chart['label']!r} does not carry its title")
        axes = " ".join(chart["text"] for chart in shown["charts"])
        for label in ("games played in this run", "Main (pence)", "payout (% of the stakes)", "prize (pence)",
                      "opponents beaten", "game length (game seconds", "95% interval", "band thresholds",
                      "configured payout"):
            if label not in axes:
                faults.append(f"{name}: no chart says {label!r}")
    else:
        if not shown["chartsMissing"] or "gnuplot" not in shown["chartsMissing"]:
            faults.append(f"{name}: without gnuplot the page does not say why its charts are missing")
        if shown["charts"]:
            faults.append(f"{name}: charts shown though gnuplot was missing")
    size = os.path.getsize(screen)
    if size < 20000:
        faults.append(f"{name}: the screenshot {screen} is only {size} bytes")
    print(f"{name}: {len(figures)} figures, {len(shown['differences'])} differences, "
          f"{len(shown['charts'])} charts, screenshot {screen}")


def run_lab(build, folder, arguments, environment=None):
    result = subprocess.run([os.path.join(build, "tidewick-sim")] + arguments + ["--out", folder],
                            capture_output=True, text=True, timeout=240, env=environment)
    return result.returncode, result.stdout, result.stderr


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True)
    parser.add_argument("--keep", help="write the runs here and keep them")
    options = parser.parse_args()
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        print("SKIP: Chromium is not installed (Debian chromium)")
        return SKIP
    build = os.path.abspath(options.build)
    screens = os.path.join(build, "screens")
    os.makedirs(screens, exist_ok=True)
    work = options.keep or tempfile.mkdtemp(prefix="tidewick-sim-page-")
    faults = []
    runs = [
        ("local", ["--games", "50", "--seed", "5", "--player", "caller"], None, True),
        ("faulted", ["--games", "30", "--seed", "11", "--player", "caller", "--platform", "pipe",
                     "--faults", "5:0.15", "--reply-timeout", "200"], None, True),
        ("cabinets", ["--games", "30", "--seed", "8", "--player", "random", "--cabinets", "3", "--jobs", "2"],
         None, True),
        ("no-gnuplot", ["--games", "20", "--seed", "3", "--player", "tight"],
         dict(os.environ, TIDEWICK_GNUPLOT="/nonexistent/gnuplot"), False),
    ]
    browser = Browser(chromium, os.path.join(work, "profile"))
    try:
        browser.open_page()
        for name, arguments, environment, charts_expected in runs:
            folder = os.path.join(work, name)
            status, output, errors = run_lab(build, folder, arguments, environment)
            if status != 0:
                faults.append(f"{name}: tidewick-sim exited {status}: {output}{errors}")
                continue
            log = [line for line in errors.splitlines() if line.strip()]
            if charts_expected and log:
                faults.append(f"{name}: tidewick-sim logged {log}")
            if not charts_expected and (len(log) != 1 or "report.html has no charts" not in log[0]):
                faults.append(f"{name}: without gnuplot tidewick-sim logged {log}, not one line")
            check_page(browser, folder, name, screens, charts_expected, faults)
    finally:
        browser.close()
        if not options.keep:
            shutil.rmtree(work, ignore_errors=True)
    for fault in faults:
        print("FAULT:", fault)
    print("the lab's page holds in the browser" if not faults else f"{len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
