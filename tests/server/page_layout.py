#!/usr/bin/env python3
"""The scores server's leaderboard page in headless Chromium.

    page_layout.py BUILD_DIR

Fills a verified board with the widest entries there are (nine-digit
scores, names of fifteen wide letters written straight into the database,
wider than the game can send, each with its verified mark, its replay's
link and, the browser build being served, its watch link), serves it with
tamvex-scores-server and opens the page at a phone's 390 x 844 and a
desktop's 1366 x 768. From the page's layout boxes: every card's cells lie
inside the card, scores, places and the marks with their links show whole,
a name that does not fit is cut with an ellipsis, and nothing makes the
page scroll sideways. The console must show no content security policy
error.

Chromium is driven over its DevTools protocol on a pipe (fds 3 and 4,
messages ended by NUL), so the test needs nothing beyond Python and
Chromium.
"""
import json
import os
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time

SIZES = [(390, 844), (1366, 768)]
ENTRIES = 100  # a full table per difficulty
TIMEOUT_S = 30

# Runs in the page (DevTools evaluation is not bound by the page's policy).
CHECK = r"""
(() => {
  const faults = [];
  const inside = (a, b) => a.left >= b.left - 0.5 && a.right <= b.right + 0.5 &&
                          a.top >= b.top - 0.5 && a.bottom <= b.bottom + 0.5;
  const cards = [...document.querySelectorAll('section')];
  if (cards.length !== 3) faults.push('cards: ' + cards.length);
  let rows = 0;
  for (const card of cards) {
    const box = card.getBoundingClientRect();
    for (const el of card.querySelectorAll('h2, td')) {
      if (!inside(el.getBoundingClientRect(), box)) faults.push(card.id + ': a ' + el.tagName + ' leaves its card');
    }
    for (const td of card.querySelectorAll('td.s, td.r, td.v')) {
      if (td.scrollWidth > td.clientWidth) faults.push(card.id + ': "' + td.textContent + '" does not fit');
    }
    for (const td of card.querySelectorAll('td.n')) {
      const style = getComputedStyle(td);
      if (td.scrollWidth > td.clientWidth && (style.textOverflow !== 'ellipsis' || style.overflow !== 'hidden')) {
        faults.push(card.id + ': "' + td.textContent + '" runs over without an ellipsis');
      }
    }
    rows += card.querySelectorAll('tr').length;
  }
  if (rows !== 3 * %d) faults.push('rows: ' + rows);
  const links = document.querySelectorAll('td.v a').length, marks = document.querySelectorAll('td.v span').length;
  if (links !== 2 * rows || marks !== rows) faults.push('marks ' + marks + ', links ' + links + ' for ' + rows + ' rows');
  const s = document.querySelector('td.s');
  if (!s || s.textContent !== '999,999,999') faults.push('score text: ' + (s && s.textContent));
  if (s && !getComputedStyle(s).fontVariantNumeric.includes('tabular-nums')) faults.push('digits not tabular');
  if (document.documentElement.scrollWidth > window.innerWidth) {
    faults.push('the page scrolls sideways: ' + document.documentElement.scrollWidth + ' > ' + window.innerWidth);
  }
  return faults;
})()
""" % ENTRIES


class Browser:
    """Headless Chromium with DevTools on a pipe."""

    def __init__(self, profile):
        to_chrome_r, self.to_chrome = os.pipe()
        self.from_chrome, from_chrome_w = os.pipe()

        def fds():  # in the child, before the other descriptors close
            r, w = os.dup(to_chrome_r), os.dup(from_chrome_w)
            os.dup2(r, 3)
            os.dup2(w, 4)

        exe = shutil.which("chromium") or shutil.which("chromium-browser") or "/usr/bin/chromium"
        self.proc = subprocess.Popen(
            [exe, "--headless=new", "--remote-debugging-pipe", "--no-sandbox", "--disable-gpu",
             "--no-first-run", "--user-data-dir=" + profile, "about:blank"],
            preexec_fn=fds, pass_fds=(3, 4), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(to_chrome_r)
        os.close(from_chrome_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def read(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_chrome, 65536)
            if not chunk:
                raise RuntimeError("chromium closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_chrome, json.dumps(message).encode() + b"\0")
        deadline = time.time() + TIMEOUT_S
        while time.time() < deadline:
            m = self.read()
            if m.get("id") == self.next_id:
                if "error" in m:
                    raise RuntimeError(method + ": " + json.dumps(m["error"]))
                return m.get("result", {})
            self.events.append(m)
        raise RuntimeError(method + ": no answer")

    def wait_event(self, name):
        deadline = time.time() + TIMEOUT_S
        while time.time() < deadline:
            for i, m in enumerate(self.events):
                if m.get("method") == name:
                    del self.events[i]
                    return m
            self.events.append(self.read())
        raise RuntimeError("no " + name)

    def close(self):
        try:
            self.send("Browser.close")
        except Exception:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def fill(db_path):
    """The widest board: 100 verified entries a difficulty, 9-digit scores, 15-letter names."""
    db = sqlite3.connect(db_path)
    rows = []
    for level in (1, 2, 3):
        for k in range(ENTRIES):
            rows.append((517, level, "%017d" % (level * 1000 + k), "W" * 15, 999999999 - k, 1, k + 1, 1,
                         "%064x" % (level * 1000 + k)))
    db.executemany("INSERT INTO scores (game, level, id, name, score, events, seq, verified, replay) "
                   "VALUES (?,?,?,?,?,?,?,?,?)", rows)
    db.commit()
    db.close()


def start_server(build, db_path, assets, web):
    exe = os.path.join(build, "tamvex-scores-server")
    proc = subprocess.Popen([exe, "--port", "0", "--db", "sqlite:" + db_path, "--assets", assets, "--web", web,
                             "--verifiers", "0"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    line = proc.stdout.readline()
    if "listening on" not in line:
        proc.kill()
        raise RuntimeError("the server did not start: " + line)
    return proc, int(line.rsplit(":", 1)[1])


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    work = tempfile.mkdtemp(prefix="tvpage")
    db_path = os.path.join(work, "scores.db")
    assets = os.path.join(build, "data", "server")
    if not os.path.isdir(assets):
        assets = work  # the page keeps its layout without the generated assets
    faults = []
    server = browser = None
    try:
        # The server makes the schema; then the board is filled under it.
        server, port = start_server(build, db_path, assets, work)
        fill(db_path)
        browser = Browser(os.path.join(work, "profile"))
        target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        for domain in ("Page", "Log", "Runtime"):
            browser.send(domain + ".enable", session=session)
        for width, height in SIZES:
            browser.send("Emulation.setDeviceMetricsOverride",
                         {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600},
                         session=session)
            browser.send("Page.navigate", {"url": "http://127.0.0.1:%d/" % port}, session=session)
            browser.wait_event("Page.loadEventFired")
            result = browser.send("Runtime.evaluate", {"expression": CHECK, "returnByValue": True}, session=session)
            for f in result["result"].get("value", ["the check did not run"]):
                faults.append("%dx%d: %s" % (width, height, f))
        # Console messages that came meanwhile.
        browser.send("Runtime.evaluate", {"expression": "0"}, session=session)
        for m in browser.events:
            if m.get("method") == "Log.entryAdded":
                text = m["params"]["entry"].get("text", "")
            elif m.get("method") == "Runtime.consoleAPICalled":
                text = " ".join(str(a.get("value", "")) for a in m["params"].get("args", []))
            else:
                continue
            if "Content Security Policy" in text or "Content-Security-Policy" in text:
                faults.append("console: " + text)
    finally:
        if browser:
            browser.close()
        if server:
            server.terminate()
            server.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)
    for f in faults:
        print("page layout: " + f)
    print("page layout: %d faults at %s" % (len(faults), ", ".join("%dx%d" % s for s in SIZES)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
