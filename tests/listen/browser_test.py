#!/usr/bin/env python3
"""The listener's page in a real browser, as a browser source shows it.

    browser_test.py [--wine-run SCRIPT] [--pictures FOLDER] FEEDER

FEEDER (status_feeder, built beside the listener; run through SCRIPT, the
Wine runner, for a Windows build) starts a listener with --serve on a free
loopback port and sends it status messages on request. Headless Chromium,
started here and driven through its DevTools protocol over a pipe (file
descriptors 3 and 4, each message JSON ended by a NUL byte; a page that
follows an event stream never settles, so --dump-dom would wait for ever),
loads the page, and the test reads its text (document.body.innerText):

  0. The zip's page file (packaging/windows/browser-source.html) opened while
     no listener runs: transparent, never the browser's error page; once the
     listener starts, the listener's page in its place, with the text of a
     message sent at once within 5 s.
  1. /status before any message: switched off, with the off text; the page
     shows the off text.
  2. A message with Japanese text and symbols: /status and the page show it.
  3. A second message while the page is open: the page follows.
  4. A switched-off message: the page shows the off text.
  5. The listener ends and starts again: the page shows the off text while
     it is away and follows the next message once it is back, by itself.
  6. ?style= adds CSS of the URL's own.
  7. The looks that URL parameters choose: one line with an ellipsis, shrunk
     to fit, scrolled, a solid outline; Japanese broken between phrases.
  8. A page of another site (localhost is another site than 127.0.0.1)
     neither frames the page nor reads /events or /status; with it and
     SLOW_CONNECTIONS connections that send a byte a second, a newcomer's
     page still shows the text, and how soon is told.

With --pictures the page and each look are photographed (PNG) into FOLDER.
The browser is Debian's chromium (scripts/setup.sh), or CHATTERWICK_CHROMIUM.
"""

import argparse
import base64
import fcntl
import http.client
import http.server
import json
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import zlib

CLASS = "ListenBrowserClass"
OFF_TEXT = "(away)"
# Japanese, symbols and characters that HTML and JSON treat specially.
FIRST_TEXT = 'Listening to the rain ♪, みどり & <b>"Bee"</b> 100% C:\\stream'
SECOND_TEXT = "二つ目 ★ second"
AFTER_RESTART = "戻りました: back again"
PICTURE_TEXT = "Listening to the rain ♪, みどり"
LONG_TEXT = ("Listening to the rain ♪ and a very long title that runs far past the edge of "
             "the source, みどり")
# Phrases that each begin with a kanji: a line that begins with a hiragana
# broke inside a phrase.
JAPANESE_TEXT = "東京の天気は晴れ時々曇り、明日の予報は雨です。週末の散歩は公園の桜並木を歩きます。"
PAGE_FILE = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))), "packaging", "windows", "browser-source.html")
SLOW_CONNECTIONS = int(os.environ.get("CHATTERWICK_SLOW_CONNECTIONS", "1000"))
# Generous bounds for a loaded machine; each wait ends as soon as it is met.
PATIENCE = 60
# What the zip's page file may take after the listener starts.
LATE_START_BOUND = 5
# The feeder's start: under Wine it first waits its turn for the prefix,
# which the other Windows tests that CTest runs beside it hold one at a time.
START_PATIENCE = 1800


class Failure(Exception):
    pass


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def http_get(port, path):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=PATIENCE)
    try:
        connection.request("GET", path)
        response = connection.getresponse()
        return response.status, response.read().decode("utf-8")
    finally:
        connection.close()


def wait_until(what, check, timeout=PATIENCE):
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        last = check()
        if last is True:
            return
        time.sleep(0.1)
    raise Failure(f"{what} (last seen: {last!r})")


class Feeder:
    """status_feeder and its listener; commands in, "feeder: " answers out."""

    def __init__(self, command):
        self.process = subprocess.Popen(
            command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.answers = []
        self.errors = []
        self.lock = threading.Condition()
        threading.Thread(target=self._read, args=(self.process.stdout, True), daemon=True).start()
        threading.Thread(target=self._read, args=(self.process.stderr, False), daemon=True).start()

    def _read(self, stream, answers):
        for raw in stream:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            with self.lock:
                if answers and line.startswith("feeder: "):
                    self.answers.append(line[len("feeder: "):])
                elif not answers:
                    self.errors.append(line)
                self.lock.notify_all()

    def answer(self, timeout=PATIENCE):
        with self.lock:
            if not self.lock.wait_for(lambda: self.answers, timeout=timeout):
                raise Failure("the feeder did not answer; its errors:\n" + "\n".join(self.errors))
            return self.answers.pop(0)

    def command(self, line, expected):
        self.process.stdin.write((line + "\n").encode("utf-8"))
        self.process.stdin.flush()
        got = self.answer()
        if got != expected:
            raise Failure(f"{line!r}: the feeder said {got!r}, not {expected!r}; its errors:\n" +
                          "\n".join(self.errors))

    def end(self):
        if self.process.poll() is None:
            try:
                self.command("quit", "ended")
            finally:
                self.process.stdin.close()
                self.process.wait(timeout=PATIENCE)


class Browser:
    """Headless Chromium, spoken to over --remote-debugging-pipe."""

    def __init__(self, executable, profile, log):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        # Above 4, so that moving one end to 3 or 4 never closes the other.
        to_browser_read, from_browser_write = (
            self._above_four(to_browser_read), self._above_four(from_browser_write))
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile, "--remote-debugging-pipe"]
        # Chromium's sandbox refuses to start as root; a user's run keeps it.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")
        # The protocol's pipe is file descriptors 3 (commands) and 4 (answers).
        move = f'exec 3<&{to_browser_read} 4>&{from_browser_write} ' \
               f'{to_browser_read}<&- {from_browser_write}>&-; exec "$@"'
        self.process = subprocess.Popen(
            ["bash", "-c", move, "bash", executable] + flags + ["about:blank"],
            pass_fds=(to_browser_read, from_browser_write),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=log)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.last_id = 0
        self.targets = {}

    @staticmethod
    def _above_four(descriptor):
        moved = fcntl.fcntl(descriptor, fcntl.F_DUPFD, 10)
        os.close(descriptor)
        return moved

    def call(self, method, params=None, session=None):
        self.last_id += 1
        message = {"id": self.last_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode("utf-8") + b"\0")
        deadline = time.monotonic() + PATIENCE
        while True:
            answer = self._next(deadline)
            if answer.get("id") == self.last_id:
                if "error" in answer:
                    raise Failure(f"{method}: {answer['error']}")
                return answer.get("result", {})

    def _next(self, deadline):
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_browser], [], [], left)[0]:
                raise Failure("the browser did not answer")
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise Failure("the browser ended")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def open(self, url):
        """A new tab at the URL; the session that speaks to it."""
        target = self.call("Target.createTarget", {"url": url})["targetId"]
        session = self.call("Target.attachToTarget",
                            {"targetId": target, "flatten": True})["sessionId"]
        self.targets[session] = target
        return session

    def close(self, session):
        """Closes the tab: a browser holds at most 6 connections to one server."""
        self.call("Target.closeTarget", {"targetId": self.targets.pop(session)})

    def evaluate(self, session, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                           session)
        return result.get("result", {}).get("value")

    def text(self, session):
        return self.evaluate(session, "document.body ? document.body.innerText : null")

    def size(self, session, width, height):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False},
                  session)

    def screenshot(self, session, backdrop=(38, 52, 71, 1)):
        """The PNG's bytes over the backdrop, a dark one standing in for the video."""
        r, g, b, a = backdrop
        self.call("Emulation.setDefaultBackgroundColorOverride",
                  {"color": {"r": r, "g": g, "b": b, "a": a}}, session)
        return base64.b64decode(
            self.call("Page.captureScreenshot", {"format": "png"}, session)["data"])

    def picture(self, session, path, width=1100, height=110, backdrop=(38, 52, 71, 1)):
        self.size(session, width, height)
        with open(path, "wb") as out:
            out.write(self.screenshot(session, backdrop))

    def end(self):
        try:
            self.call("Browser.close")
        except (Failure, OSError):
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)


def expect_page(browser, session, text, what):
    wait_until(f"the page does not show {text!r} {what}", lambda: browser.text(session) == text or
               browser.text(session))


def expect_status(port, on, text):
    status, body = http_get(port, "/status")
    state = json.loads(body)
    if status != 200 or state.get("on") is not on or state.get("text") != text:
        raise Failure(f"/status answered {status} {body!r}, not on {on} with {text!r}")


def corner_alpha(png):
    """The alpha of a PNG's top left pixel (8-bit RGBA, as Chromium writes it)."""
    if png[12:16] != b"IHDR" or png[24:26] != b"\x08\x06":
        raise Failure("the screenshot is not 8-bit RGBA")
    data, at = b"", 8
    while at < len(png):
        length = int.from_bytes(png[at:at + 4], "big")
        if png[at + 4:at + 8] == b"IDAT":
            data += png[at + 8:at + 8 + length]
        at += 12 + length
    # Whatever the first row's filter, its first pixel is stored as it is.
    return zlib.decompressobj().decompress(data, 5)[4]


def late_listener(feeder, browser, port):
    """The zip's page file opened before the listener runs; the tab it becomes."""
    feeder.command("stop", "stopped")
    page = browser.open("file://" + urllib.parse.quote(PAGE_FILE) + f"?port={port}")
    browser.size(page, 600, 120)
    time.sleep(1.5)  # it has asked, and heard nothing
    alpha = corner_alpha(browser.screenshot(page, (0, 0, 0, 0)))
    where = browser.evaluate(page, "location.protocol")
    if alpha != 0 or where != "file:":
        raise Failure(f"before the listener, the source shows {where} with a corner alpha {alpha}")
    feeder.command("start", "listening")
    started = time.monotonic()
    feeder.command("send on " + FIRST_TEXT, "sent 1")
    wait_until("the zip's page file did not turn into the listener's page",
               lambda: browser.text(page) == FIRST_TEXT or browser.text(page), LATE_START_BOUND)
    print(f"the zip's page file showed the text {time.monotonic() - started:.2f} s after the "
          "listener started")
    feeder.command("restart", "listening")  # the state before any message again
    return page


def run(feeder, browser, port, pictures):
    page = late_listener(feeder, browser, port)
    expect_status(port, False, OFF_TEXT)
    expect_page(browser, page, OFF_TEXT, "before any message")

    feeder.command("send on " + FIRST_TEXT, "sent 1")
    expect_page(browser, page, FIRST_TEXT, "after the first message")
    expect_status(port, True, FIRST_TEXT)

    feeder.command("send on " + SECOND_TEXT, "sent 1")
    expect_page(browser, page, SECOND_TEXT, "after a second message while open")

    feeder.command("send off " + SECOND_TEXT, "sent 1")
    expect_page(browser, page, OFF_TEXT, "after a switched-off message")

    feeder.command("send on " + PICTURE_TEXT, "sent 1")
    expect_page(browser, page, PICTURE_TEXT, "before the restart")
    feeder.command("restart", "listening")
    expect_page(browser, page, OFF_TEXT, "after the restart, before a message")
    feeder.command("send on " + AFTER_RESTART, "sent 1")
    expect_page(browser, page, AFTER_RESTART, "after the restart: it did not reconnect")

    style = urllib.parse.quote("#text { color: rgb(1, 2, 3); }")
    styled = browser.open(f"http://127.0.0.1:{port}/?style={style}")
    expect_page(browser, styled, AFTER_RESTART, "with ?style=")
    color = browser.evaluate(styled, "getComputedStyle(document.getElementById('text')).color")
    if color != "rgb(1, 2, 3)":
        raise Failure(f"?style= did not reach the page: its text's colour is {color}")
    browser.close(styled)

    feeder.command("send on " + PICTURE_TEXT, "sent 1")
    expect_page(browser, page, PICTURE_TEXT, "for the picture")
    if pictures:
        browser.picture(page, os.path.join(pictures, "listener-page.png"))
    looks(feeder, browser, port, pictures)
    other_sites(feeder, browser, port)


def box(browser, session, expression):
    return browser.evaluate(session, "(function (box) { return " + expression +
                            "; })(document.getElementById('text'))")


def look(feeder, browser, port, query, text, width, height):
    session = browser.open(f"http://127.0.0.1:{port}/?{query}")
    browser.size(session, width, height)
    expect_page(browser, session, text, f"with ?{query}")
    return session


def line_starts(browser, session):
    """The text of each line of #text, as the browser laid it out."""
    return box(browser, session, """(function () {
        var node = box.firstChild.firstChild, lines = [], top = null, range = document.createRange();
        for (var i = 0; i < node.length; ++i) {
          range.setStart(node, i); range.setEnd(node, i + 1);
          var rect = range.getClientRects()[0];
          if (!rect) { continue; }
          if (top === null || rect.top > top + 2) { lines.push(""); top = rect.top; }
          lines[lines.length - 1] += node.data[i];
        }
        return lines;
      })()""")


def looks(feeder, browser, port, pictures):
    """Each look in a tab of its own, checked, photographed and closed."""
    def done(session, name, width, height, backdrop=(38, 52, 71, 1)):
        if pictures:
            browser.picture(session, os.path.join(pictures, name), width, height, backdrop)
        browser.close(session)

    feeder.command("send on " + LONG_TEXT, "sent 1")
    one_line = look(feeder, browser, port, "fit=ellipsis", LONG_TEXT, 600, 110)
    laid = box(browser, one_line, "[box.scrollWidth, box.clientWidth, box.offsetHeight, "
               "getComputedStyle(box).textOverflow]")
    if not (laid[0] > laid[1] and laid[2] < 150 and laid[3] == "ellipsis"):  # one line: 104 px
        raise Failure(f"?fit=ellipsis did not keep the long text on one line, cut: {laid}")
    done(one_line, "look-ellipsis.png", 600, 110)

    shrunk = look(feeder, browser, port, "fit=shrink", LONG_TEXT, 600, 150)
    wait_until("?fit=shrink did not shrink the text into the source", lambda: box(
        browser, shrunk, "box.scrollHeight <= innerHeight && parseFloat("
        "getComputedStyle(box).fontSize) < 56") or box(browser, shrunk, "box.scrollHeight"))
    done(shrunk, "look-shrink.png", 600, 150)

    scrolled = look(feeder, browser, port, "fit=scroll", LONG_TEXT, 600, 110)
    first = box(browser, scrolled, "box.firstChild.getBoundingClientRect().left")
    wait_until("?fit=scroll did not move the text", lambda: box(
        browser, scrolled, "box.firstChild.getBoundingClientRect().left") < first - 20)
    browser.close(scrolled)

    feeder.command("send on " + PICTURE_TEXT, "sent 1")
    outlined = look(feeder, browser, port, "outline=4&color=fff4c2", PICTURE_TEXT, 900, 100)
    done(outlined, "look-outline.png", 900, 100, (235, 231, 220, 1))

    feeder.command("send on " + JAPANESE_TEXT, "sent 1")
    japanese = look(feeder, browser, port, "size=40", JAPANESE_TEXT, 420, 330)
    lines = line_starts(browser, japanese)
    broken = [line for line in lines[1:] if "\u3041" <= line[0] <= "\u309f"]
    if len(lines) < 3 or broken:
        raise Failure(f"Japanese broke inside a phrase: {lines}")
    # The check tells the fault: without phrases, a line begins with a hiragana.
    browser.evaluate(japanese, "document.getElementById('text').style.wordBreak = 'normal'")
    if not [line for line in line_starts(browser, japanese)[1:] if "\u3041" <= line[0] <= "\u309f"]:
        raise Failure("the Japanese text breaks between phrases even without them: no test")
    browser.evaluate(japanese, "document.getElementById('text').style.wordBreak = ''")
    done(japanese, "look-japanese.png", 420, 330)


# Another site's page: it frames the listener's page and asks for /events and
# /status, again and again, as a page that would keep the places full.
HOSTILE_PAGE = """<!DOCTYPE html>
<html><body><script>
var target = "http://127.0.0.1:%(port)d";
var results = window.results = {stream: "pending", status: "pending"};
for (var i = 0; i < 8; ++i) {
  var frame = document.createElement("iframe");
  frame.src = target + "/";
  document.body.appendChild(frame);
}
function ask() {
  var events = new EventSource(target + "/events");
  events.onmessage = function (event) { results.stream = "read " + event.data; };
  events.onerror = function () {
    if (results.stream === "pending") { results.stream = "refused"; }
    events.close();
  };
  fetch(target + "/status").then(function (answer) { return answer.text(); }).then(
    function (text) { results.status = "read " + text; },
    function () { if (results.status === "pending") { results.status = "refused"; } });
  setTimeout(ask, 200);
}
ask();
</script></body></html>
"""


class HostilePages:
    """HOSTILE_PAGE served on localhost, which is another site than 127.0.0.1."""

    def __init__(self, port):
        page = (HOSTILE_PAGE % {"port": port}).encode("utf-8")
        asked = self.asked = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                asked.append(self.path)
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(page)))
                self.end_headers()
                self.wfile.write(page)

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://localhost:{self.server.server_address[1]}/"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def end(self):
        self.server.shutdown()
        self.server.server_close()


def slow_connections(port, count):
    """Connections that send a request a byte a second and never end it; each
    one that the listener closes is opened again at once. Runs in a process
    of its own (--slow-connections) until its standard input closes, and then
    says how many it opened again."""
    request = f"GET /events HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n".encode()

    def opened():
        connection = socket.socket()
        connection.setblocking(False)
        try:
            connection.connect(("127.0.0.1", port))
        except (BlockingIOError, InterruptedError):
            pass
        return connection

    connections = {}
    poller = select.poll()

    def add(connection):
        connections[connection.fileno()] = [connection, 0]
        poller.register(connection, select.POLLIN)

    for _ in range(count):
        add(opened())
    poller.register(sys.stdin, select.POLLIN)
    reopened, next_byte, ending = 0, time.monotonic(), False
    while not ending:
        for descriptor, _ in poller.poll(100):
            if descriptor == sys.stdin.fileno():
                ending = True
                continue
            poller.unregister(descriptor)
            connections.pop(descriptor)[0].close()
            add(opened())
            reopened += 1
        if time.monotonic() >= next_byte:
            next_byte += 1
            for entry in connections.values():
                try:
                    entry[0].send(request[entry[1]:entry[1] + 1] if entry[1] < len(request)
                                  else b"X")
                    entry[1] += 1
                except OSError:
                    pass
    print(reopened)


class SlowConnections:
    def __init__(self, port, count):
        self.process = subprocess.Popen(
            [sys.executable, os.path.abspath(__file__), "--slow-connections", str(port),
             str(count)], stdin=subprocess.PIPE, stdout=subprocess.PIPE)

    def end(self):
        """How many the listener closed, and were opened again."""
        self.process.stdin.close()
        reopened = self.process.stdout.read().decode().strip()
        self.process.wait(timeout=PATIENCE)
        return reopened


def other_sites(feeder, browser, port):
    hostile = HostilePages(port)
    slow = None
    try:
        tabs = [browser.open(hostile.url) for _ in range(3)]
        for tab in tabs:
            wait_until("the hostile page did not run", lambda: browser.evaluate(
                tab, "window.results && results.stream !== 'pending' && "
                "results.status !== 'pending'"))
            results = browser.evaluate(tab, "results")
            if results != {"stream": "refused", "status": "refused"}:
                raise Failure(f"another site's page read the listener: {results}")
            framed = [child["frame"].get("url") for child in
                      browser.call("Page.getFrameTree", {}, tab)["frameTree"].get("childFrames", [])]
            if any(url.startswith(f"http://127.0.0.1:{port}") for url in framed):
                raise Failure(f"another site's page framed the listener's page: {framed}")
        # CSS of the URL's own loads nothing from elsewhere.
        style = urllib.parse.quote(f"@import url({hostile.url}imported.css); body {{ background: "
                                   f"url({hostile.url}background.png); }}")
        feeder.command("send on " + PICTURE_TEXT, "sent 1")
        styled = browser.open(f"http://127.0.0.1:{port}/?style={style}")
        expect_page(browser, styled, PICTURE_TEXT, "with a ?style= that names another site")
        time.sleep(1)  # what it would load, it has asked for
        browser.close(styled)
        if [path for path in hostile.asked if path in ("/imported.css", "/background.png")]:
            raise Failure(f"?style= loaded from elsewhere: {hostile.asked}")
        slow = SlowConnections(port, SLOW_CONNECTIONS)
        time.sleep(3)  # the slow ones have taken every place they can
        feeder.command("send on " + SECOND_TEXT, "sent 1")
        opened = time.monotonic()
        newcomer = browser.open(f"http://127.0.0.1:{port}/")
        wait_until("a newcomer's page did not show the text beside the slow connections",
                   lambda: browser.text(newcomer) == SECOND_TEXT or browser.text(newcomer))
        took = time.monotonic() - opened
        reopened, slow = slow.end(), None
        print(f"beside {SLOW_CONNECTIONS} slow connections ({reopened} closed by the listener "
              f"and opened again) and 3 tabs of another site's page, a newcomer's page showed "
              f"the text {took:.2f} s after it opened")
    finally:
        if slow:
            slow.end()
        hostile.end()


def find_browser():
    browser = os.environ.get("CHATTERWICK_CHROMIUM") or shutil.which("chromium") or \
        shutil.which("chromium-browser")
    if not browser:
        raise Failure("no chromium on the PATH (scripts/setup.sh installs Debian's); "
                      "CHATTERWICK_CHROMIUM may name another")
    return browser


def main():
    if sys.argv[1:2] == ["--slow-connections"]:
        slow_connections(int(sys.argv[2]), int(sys.argv[3]))
        return 0
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--wine-run", help="the Wine runner, for a Windows feeder")
    parser.add_argument("--pictures", help="the folder for the pictures of the page (PNG)")
    parser.add_argument("feeder")
    arguments = parser.parse_args()
    port = free_port()
    command = [arguments.feeder, CLASS, "--serve", f"127.0.0.1:{port}", "--off-text", OFF_TEXT]
    if arguments.wine_run:
        command = ["bash", arguments.wine_run] + command
    feeder = browser = None
    try:
        executable = find_browser()
        feeder = Feeder(command)
        if feeder.answer(START_PATIENCE) != "listening":
            raise Failure("the listener did not start:\n" + "\n".join(feeder.errors))
        with tempfile.TemporaryDirectory(prefix="chatterwick-browser-") as profile:
            with open(os.path.join(profile, "browser.log"), "w+b") as log:
                browser = Browser(executable, os.path.join(profile, "profile"), log)
                try:
                    run(feeder, browser, port, arguments.pictures)
                except (Failure, OSError):
                    log.seek(0)
                    print("the browser's messages:\n" + log.read().decode("utf-8", "replace")[-4000:],
                          file=sys.stderr)
                    raise
                finally:
                    browser.end()
        feeder.end()
    except (Failure, OSError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        if feeder:
            print("the listener's notes:\n" + "\n".join(feeder.errors), file=sys.stderr)
            feeder.process.kill()
        return 1
    print("the page followed every message and reconnected after the restart"
          + (f"; its pictures: {arguments.pictures}" if arguments.pictures else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
