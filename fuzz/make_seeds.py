#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Realistic requests of every ID in every charset, whole plug-in sessions in the
operation format of plugin_session_fuzzer.cpp, texts for the code pages, and
messages for the listener's reader (status_reading_fuzzer.cpp).
Run it again after changing it; the files it writes are kept in the tree.

    python3 fuzz/make_seeds.py
"""

import hashlib
import pathlib

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"

CHARSETS = {  # the name a request gives, and Python's codec for it
    "Shift_JIS": "cp932",
    "ISO-2022-JP": "iso2022_jp",
    "EUC-JP": "euc_jp",
    "UTF-8": "utf-8",
}
SEP = "\x01"


def request(method, charset, ident, references=(), sender="host", ending="\r\n"):
    lines = [f"{method} PLUGIN/2.0", f"Charset: {charset}", f"Sender: {sender}", f"ID: {ident}"]
    lines += [f"Reference{i}: {value}" for i, value in enumerate(references)]
    text = ending.join(lines) + ending + ending
    return text.encode(CHARSETS.get(charset, "cp932"), errors="replace")


def ghost(name, key, values="0" + SEP + "1"):
    return [values, name, "shell" + SEP + "マスター", key, "C:\\ghost\\" + key + "\\"]


REALISTIC = [
    ("NOTIFY", "OnGhostBoot", ghost("みどり", "midori")),
    ("NOTIFY", "OnGhostInfoUpdate", ghost("あおい", "midori", "12" + SEP + "+7" + SEP + "-1")),
    ("NOTIFY", "OnGhostExit", ghost("みどり", "midori")),
    ("NOTIFY", "OnSetOriginalText", ["midori", "こんにちは、世界"]),
    ("NOTIFY", "OnSetOriginalText", ["midori"]),
    ("NOTIFY", "OnSetOriginalText", []),
    ("GET", "OnSecondChange", ["0", "1", "0", "0", "1"]),
    ("GET", "version", []),
    ("NOTIFY", "installedplugin", ["Chatterwick" + SEP + "1234-5678", "Other" + SEP + "9" + SEP + "x"]),
    ("NOTIFY", "ghostpathlist", ["C:\\host\\ghost\\", "", "D:\\more\\ghost\\"]),
    ("NOTIFY", "balloonpathlist", ["C:\\host\\balloon\\"]),
    ("NOTIFY", "headlinepathlist", ["C:\\host\\headline\\"]),
    ("NOTIFY", "pluginpathlist", []),
    ("GET", "OnMenuExec", ["x"]),
]

MALFORMED = [
    b"",
    b"GET PLUGIN/2.0",
    b"PLUGIN/2.0\r\nID: version\r\n\r\n",
    b" PLUGIN/2.0\r\nID: version\r\n\r\n",
    b"POST PLUGIN/2.0\r\nCharset: UTF-8\r\nID: version\r\n\r\n",
    b"get PLUGIN/2.0\r\nID: OnGhostBoot\r\nReference3: a\r\n\r\n",
    b"GET PLUGIN/2.0\rID: version\rCharset: UTF-8\r\r",
    b"GET PLUGIN/2.0\nid: OnSetOriginalText\nreference0: a\nREFERENCE1: b\n\n",
    b"GET PLUGIN/2.0\r\nCHARSET: EUC-JP\r\nID: OnGhostBoot\r\nReference0: 0004294967295\r\n\r\n",
    b"GET PLUGIN/2.0\r\nCharset: UTF-8\r\nCharset: Shift_JIS\r\nID: version\r\n\r\n",
    b"GET PLUGIN/2.0\r\nCharset:UTF-8\r\nID: version\r\n\r\n",
    b"NOTIFY PLUGIN/2.0\r\nID: OnGhostBoot\r\nReference0: 1\x01x\r\nReference3: a\r\n\r\n",
    b"NOTIFY PLUGIN/2.0\r\nID: OnGhostBoot\r\nReference0: 4294967296\r\n\r\n",
    b"NOTIFY PLUGIN/2.0\r\nID: OnGhostBoot\r\nReference0: \x01\r\n\r\n",
    b"NOTIFY PLUGIN/2.0\r\nID: ghostpathlist\r\nReference65535: x\r\nReference65536: y\r\n\r\n",
    b"NOTIFY PLUGIN/2.0\r\nID: ghostpathlist\r\nReference2147483647: x\r\nReference-1: y\r\n"
    b"Reference 7: z\r\nReferencex: w\r\nReference00: v\r\n\r\n",
    b"GET PLUGIN/2.0\r\nID: version\r\n\x00\r\nReference0: \x00\x00\r\n\r\n",
    b"GET PLUGIN/2.0\r\nCharset: ISO-2022-JP\r\nID: OnSetOriginalText\r\nReference0: a\r\n"
    b"Reference1: \x1b$B$3$s\x1b(B\x0e\x1b$\r\n\r\n",
    b"GET PLUGIN/2.0\r\nCharset: UTF-8\r\nID: OnSetOriginalText\r\nReference0: a\r\n"
    b"Reference1: \xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xe3\x81\r\n\r\n",
    b"GET PLUGIN/2.0\r\nCharset: Shift_JIS\r\nID: OnSetOriginalText\r\nReference0: a\r\n"
    b"Reference1: \x81\x00\x81\x0a\xa0\xfd\xfe\xff\x81\r\n\r\n",
    b"GET PLUGIN/2.0\r\nCharset: EUC-JP\r\nID: OnSetOriginalText\r\nReference0: a\r\n"
    b"Reference1: \x8e\x8f\xa1\x21\x8f\xa2\xaf\xff\xa1\r\n\r\n",
]


def process_request_seeds():
    seeds = []
    for charset in CHARSETS:
        for method, ident, references in REALISTIC:
            seeds.append(request(method, charset, ident, references))
    seeds.append(request("GET", "UTF-8", "version", ending="\n"))
    seeds.append(request("GET", "Shift_JIS", "OnGhostBoot", ghost("ビー", "b"), ending="\r"))
    return seeds + MALFORMED


# ---- plug-in sessions: the operation format of plugin_session_fuzzer.cpp ----

LOAD, UNLOAD, RAW, BUILT, OPEN, CLOSE, QUEUE = range(7)
METHODS = ["GET", "NOTIFY", "POST", "get"]
IDS = ["OnGhostBoot", "OnGhostExit", "OnGhostInfoUpdate", "OnSetOriginalText", "OnSecondChange",
       "version", "installedplugin", "ghostpathlist", "balloonpathlist", "headlinepathlist",
       "pluginpathlist", "Version", "OnGhostBootX", "", "OnOther"]
KEYS = ["a", "b", "A", ""]
MESSENGER, LONGER, PREFIX, LOWER, SELF_CLOSING = range(5)


def text(data):
    assert len(data) < 256
    return bytes([len(data)]) + data


def load(directory=b"C:\\host\\plugin\\chatterwick\\"):
    return bytes([LOAD, 0]) + text(directory)


def raw(data):
    return bytes([RAW, len(data) & 0xFF, len(data) >> 8]) + data


def built(method, charset, ident, references):
    """references: (kind, value) with kind 'key', 'numbers' or 'bytes'."""
    out = bytes([BUILT, METHODS.index(method), list(CHARSETS).index(charset), IDS.index(ident),
                 len(references)])
    for index, (kind, value) in enumerate(references):
        if kind == "key" and index == 3:
            out += bytes([1, KEYS.index(value)])
        elif kind == "numbers" and index == 0:
            out += bytes([1, len(value) - 1]) + bytes(v & 0xFF for v in value)
        else:
            out += bytes([0]) + text(value.encode(CHARSETS[charset], errors="replace"))
    return out


def queue(name, references):
    out = bytes([QUEUE]) + text(name) + bytes([len(references)])
    for reference in references:
        out += text(reference.encode("utf-16-le", errors="surrogatepass"))
    return out


def boot(charset, name, key, ident="OnGhostBoot", numbers=(0, 1)):
    return built("NOTIFY", charset, ident, [("numbers", list(numbers)), ("bytes", name),
                                           ("bytes", "shell"), ("key", key), ("bytes", "")])


def session_seeds():
    seeds = []
    for charset in CHARSETS:
        seeds.append(
            bytes([OPEN, MESSENGER, OPEN, LONGER, OPEN, PREFIX]) + load()
            + boot(charset, "みどり", "a") + boot(charset, "ビー", "b")
            + built("NOTIFY", charset, "OnSetOriginalText", [("bytes", "a"), ("bytes", "こんにちは")])
            + boot(charset, "あおい", "a", "OnGhostInfoUpdate", (12, 7, -1))
            + built("NOTIFY", charset, "OnSetOriginalText", [("bytes", "a")])
            + built("NOTIFY", charset, "OnGhostExit", [("bytes", ""), ("bytes", ""), ("bytes", ""),
                                                       ("key", "a")])
            + built("GET", charset, "version", [])
            + bytes([UNLOAD]))
    seeds.append(bytes([OPEN, MESSENGER, OPEN, SELF_CLOSING, OPEN, LOWER]) + load()
                 + boot("UTF-8", "A", "a") + boot("UTF-8", "B", "b") + load(b"")
                 + boot("UTF-8", "C", "A") + bytes([CLOSE, UNLOAD, UNLOAD]))
    seeds.append(load() + queue(b"OnQueued", ["x\r\ny", "", "\u3042\ud800"])
                 + queue(b"", []) + built("GET", "Shift_JIS", "OnSecondChange", [])
                 + built("NOTIFY", "EUC-JP", "OnSecondChange", []) + built("GET", "UTF-8",
                                                                           "OnSecondChange", []))
    seeds.append(bytes([OPEN, MESSENGER]) + load()
                 + built("NOTIFY", "Shift_JIS", "installedplugin",
                         [("bytes", "a\x01b"), ("bytes", "c"), ("bytes", "d\x01e\x01f")])
                 + built("NOTIFY", "ISO-2022-JP", "ghostpathlist", [("bytes", "C:\\g\\")] * 3)
                 + built("POST", "UTF-8", "OnGhostBoot", [("bytes", "1")])
                 + built("get", "UTF-8", "version", [])
                 + built("NOTIFY", "UTF-8", "OnSetOriginalText", [])
                 + built("NOTIFY", "Shift_JIS", "OnGhostBoot",
                         [("bytes", "1\x01x"), ("bytes", "bad"), ("bytes", ""), ("key", "a")])
                 + bytes([UNLOAD]))
    for request_bytes in process_request_seeds()[:14] + MALFORMED:
        seeds.append(bytes([OPEN, MESSENGER]) + load() + boot("UTF-8", "A", "a")
                     + raw(request_bytes) + bytes([UNLOAD]))
    seeds.append(raw(request("GET", "UTF-8", "version")) + bytes([UNLOAD]))  # before any load
    return seeds


# ---- code pages: one byte for the code page, one for bytes (even) or units ----

CODE_PAGES = [(0, "cp932"), (1, "iso2022_jp"), (2, "euc_jp"), (3, "utf-8")]
SAMPLES = ["ASCII text 0123", "こんにちは、世界。ｶﾀｶﾅ", "①②Ⅰ髙﨑～－∥￢", "表ソ\\~¥‾",
           "\U0001F600 and a lone \ud800 surrogate"]


def code_page_seeds():
    seeds = []
    for index, codec in CODE_PAGES:
        for sample in SAMPLES:
            seeds.append(bytes([index, 0]) + sample.encode(codec, errors="replace"))
            seeds.append(bytes([index, 1]) + sample.encode("utf-16-le", errors="surrogatepass"))
    seeds += [bytes([0, 0]) + bytes(range(0x80, 0x100)), bytes([2, 0]) + bytes(range(0x80, 0x100)),
              bytes([3, 0]) + b"\xc0\xaf\xe0\x80\xbf\xed\xa0\x80\xf4\x90\x80\x80\xf0\x9f\x98",
              bytes([1, 0]) + b"\x1b$B$3\x1b(J~\x1b(I1\x0e2\x0f\x1b$@$$\x1b"]
    return seeds


def status_message(on, fmt, values, ending="\\0\\0"):
    return ("Chatterwick\\0Music\\0" + ("1" if on else "0") + "\\0" + fmt + "\\0" +
            "\\0".join(values) + ending)


def units(text, terminated=True):
    return text.encode("utf-16-le", errors="surrogatepass") + (b"\0\0" if terminated else b"")


def status_reading_seeds():
    """Messages as chatterwick-listen gets them: dwData, flags, bytes."""
    status = [
        status_message(True, "{0}", ["hello, Bee"]),
        status_message(False, "{0}", ["みどり"]),
        status_message(True, "{0}", [""]),
        status_message(True, "{1} - {0}", ["Ann", "Song", "id"]),
        status_message(True, "{0}{0}{1}{99999999999999999999}{", ["x"]),
        "\\0Music\\01\\0{0} - {1}\\0Title\\0Artist\\0WMContentID\\0",
        status_message(True, "{0}", ["rain\r\nand\tsun \ud800"], ending="\\0"),
        "Chatterwick\\0Music\\02\\0{0}\\0Ann\\0\\0",
        "no fields at all",
    ]
    seeds = [bytes([0, 0]) + units(text) for text in status]
    seeds += [bytes([0, 0]) + units(status[0], terminated=False),
              bytes([0, 0]) + units(status[0]) + b"x",
              bytes([0, 0]) + units(status[0]) + units("tail"),
              bytes([7, 0]) + units(status[0]),
              bytes([0, 1]) + units(status[0]),
              bytes([0, 0]),
              bytes([0, 2]) + units("♪ {0} ♪", terminated=False) + b"\xff\xff" + units(status[0])]
    return seeds


def write(target, seeds):
    """Replaces the generated seeds of a target; regression-* inputs stay."""
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        if not old.name.startswith("regression-"):
            old.unlink()
    for seed in seeds:
        (folder / hashlib.sha1(seed).hexdigest()[:16]).write_bytes(seed)


if __name__ == "__main__":
    write("process_request", process_request_seeds())
    write("plugin_session", session_seeds())
    write("code_pages", code_page_seeds())
    write("status_reading", status_reading_seeds())
