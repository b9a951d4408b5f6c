#!/usr/bin/env python3
"""The listener's page in a real browser, as a browser source shows it.

    browser_test.py [--wine-run SCRIPT] [--picture PNG] FEEDER

FEEDER (status_feeder, built beside the listener; run through SCRIPT, the
Wine runner, for a Windows build) starts a listener with --serve on a free
loopback port and sends it status messages on request. Headless Chromium,
started here and driven through its DevTools protocol over a pipe (file
descriptors 3 and 4, each message JSON ended by a NUL byte; a page that
follows an event stream never settles, so --dump-dom would wait for ever),
loads the page, and the test reads its text (document.body.innerText):

  1. /status before any message: switched off, with the off text; the page
     shows the off text.
  2. A message with Japanese text and symbols: /status and the page show it.
  3. A second message while the page is open: the page follows.
  4. A switched-off message: the page shows the off text.
  5. The listener ends and starts again: the page shows the off text while
     it is away and follows the next message once it is back, by itself.
  6. ?style= adds CSS of the URL's own.

With --picture the page is photographed (PNG) while it shows a text. The
browser is Debian's chromium (scripts/setup.sh), or CHATTERWICK_CHROMIUM.
"""

import argparse
import base64
import fcntl
import http.client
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

CLASS = "ListenBrowserClass"
OFF_TEXT = "(away)"
# Japanese, symbols and characters that HTML and JSON treat specially.
FIRST_TEXT = 'Listening to the rain ♪, みどり & <b>"Bee"</b> 100% C:\\stream'
SECOND_TEXT = "二つ目 ★ second"
AFTER_RESTART = "戻りました: back again"
PICTURE_TEXT = "Listening to the rain ♪, みどり"
# Generous bounds for a loaded machine; each wait ends as soon as it is met.
PATIENCE = 60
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
        return self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]

    def evaluate(self, session, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                           session)
        return result.get("result", {}).get("value")

    def text(self, session):
        return self.evaluate(session, "document.body ? document.body.innerText : null")

    def picture(self, session, path):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": 1100, "height": 110, "deviceScaleFactor": 1, "mobile": False}, session)
        # A dark backdrop stands in for the video that the page lies over.
        self.call("Emulation.setDefaultBackgroundColorOverride",
                  {"color": {"r": 38, "g": 52, "b": 71, "a": 1}}, session)
        data = self.call("Page.captureScreenshot", {"format": "png"}, session)["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))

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


def run(feeder, browser, port, picture):
    expect_status(port, False, OFF_TEXT)
    page = browser.open(f"http://127.0.0.1:{port}/")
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

    if picture:
        feeder.command("send on " + PICTURE_TEXT, "sent 1")
        expect_page(browser, page, PICTURE_TEXT, "for the picture")
        browser.picture(page, picture)


def find_browser():
    browser = os.environ.get("CHATTERWICK_CHROMIUM") or shutil.which("chromium") or \
        shutil.which("chromium-browser")
    if not browser:
        raise Failure("no chromium on the PATH (scripts/setup.sh installs Debian's); "
                      "CHATTERWICK_CHROMIUM may name another")
    return browser


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--wine-run", help="the Wine runner, for a Windows feeder")
    parser.add_argument("--picture", help="where the page's picture goes (PNG)")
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
                    run(feeder, browser, port, arguments.picture)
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
          + (f"; its picture: {arguments.picture}" if arguments.picture else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
