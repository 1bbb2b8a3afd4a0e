#!/usr/bin/env python3
"""Builds the shipped Dutch, French, German and Portuguese texts from the English ones.

Usage: make_translations.py [--check] [--record-english]

Sources (UTF-8, tab-separated, one text per line, '#' comments):
    resources/translations/<code>.tsv     key <TAB> translation [<TAB> English it was made from]
A key is a string-table id ("1192") or a language-file key ("[FILE_OPEN]APPLY_FILTER").
String-table texts use the escapes of en.tsv (\\t \\n \\r \\\\ and \\s for a leading or
trailing blank); language-file texts are one plain line.

The English sources are resources/strings/en.tsv and resources/lang/Kalvix4_eng_4_0_4.ini.
For each language this writes
    resources/strings/<iso>.tsv           id + the language's offset <TAB> text
    resources/lang/Kalvix4_<code>_4_0_4.ini  the English file line for line, values translated
and refuses (exit 1, nothing written) when a text is missing, left over, made from an older
English text, or does not keep the English text's blanks, line breaks, format markers and
accelerator. --check only checks; --record-english fills the third column of every source row
that lacks it with the current English text (after translating a new or changed text).
"""
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
LANGS = [  # code, iso, offset, name in the file's header, VERSION text
    ("dut", "nl", 3000, "Dutch", "Nederlands 4.0.4"),
    ("fra", "fr", 6000, "French", "Français 4.0.4"),
    ("ger", "de", 9000, "German", "Deutsch 4.0.4"),
    ("por", "pt", 11000, "Portuguese", "Português 4.0.4"),
]
# Values that are settings or technical tokens rather than words: the same in every language.
SAME_AS_ENGLISH = {"[KALVIX_CONFIG]BUTTON_TYPE", "[KALVIX_CONFIG]F0", "[KALVIX_CONFIG]F0_UNIT",
                   "[LANG]VERSION"}
# Language-file texts read through a longer buffer than the usual 255 characters.
LONG_VALUES = {"[FILE_OPEN]INSTRUCTION_TEXT": 511, "[FILE_OPEN]NOT_ALL_DEVICES": 511,
               "[OVERLAY_GRAPH]INSTRUCTION_TEXT": 1023}
SHORT_VALUE = 254

MARKERS = re.compile(r"%\d+|%[-+ #0]*\d*(?:\.\d+)?[sdiufxXc]|\{\d+\}")


def unescape(field: str) -> str:
    out, i = [], 0
    while i < len(field):
        c = field[i]
        if c == "\\" and i + 1 < len(field):
            n = field[i + 1]
            rep = {"t": "\t", "n": "\n", "r": "\r", "s": " ", "\\": "\\"}.get(n)
            if rep is not None:
                out.append(rep)
                i += 2
                continue
        out.append(c)
        i += 1
    return "".join(out)


def escape(text: str) -> str:
    lead = len(text) - len(text.lstrip(" "))
    trail = len(text) - len(text.rstrip(" "))
    out = []
    for i, ch in enumerate(text):
        if ch == "\\":
            out.append("\\\\")
        elif ch in "\t\n\r":
            out.append({"\t": "\\t", "\n": "\\n", "\r": "\\r"}[ch])
        elif ch == " " and (i < lead or i >= len(text) - trail):
            out.append("\\s")
        else:
            out.append(ch)
    return "".join(out)


def accelerators(text: str) -> int:
    return len(re.findall(r"&(?!&)", text.replace("&&", "")))


def shape(text: str):
    """What a translation must keep of its English text."""
    return {
        "leading blanks": len(text) - len(text.lstrip(" ")),
        "trailing blanks": len(text) - len(text.rstrip(" ")),
        "tabs": text.count("\t"),
        "line breaks": text.count("\n"),
        "carriage returns": text.count("\r"),
        "format markers": sorted(MARKERS.findall(text)),
        "accelerators": accelerators(text),
    }


def read_english_table():
    texts = {}
    for line in (ROOT / "strings" / "en.tsv").read_text(encoding="utf-8").splitlines():
        if not line or line.startswith("#"):
            continue
        key, _, rest = line.partition("\t")
        if key.strip().isdigit():
            texts[key.strip()] = unescape(rest.split("\t")[0])
    return texts


def ini_key_of(line: str, section: str):
    t = line.strip()
    if not t or t.startswith(";") or t.startswith("[") or "=" not in t:
        return None
    key, _, value = t.partition("=")
    return f"[{section}]{key.strip()}", value.strip()


def read_english_ini():
    lines = (ROOT / "lang" / "Kalvix4_eng_4_0_4.ini").read_text(encoding="utf-8").splitlines()
    texts, section = {}, ""
    for line in lines:
        t = line.strip()
        if t.startswith("["):
            section = t[1:t.index("]")].strip()
            continue
        kv = ini_key_of(line, section)
        if kv:
            texts[kv[0]] = kv[1]
    return lines, texts


def read_source(path: Path):
    rows = {}
    problems = []
    for n, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) < 2:
            problems.append(f"{path.name}:{n}: no text")
            continue
        key = fields[0].strip()
        if key in rows:
            problems.append(f"{path.name}:{n}: {key} given twice")
        rows[key] = (fields[1], fields[2] if len(fields) > 2 else None)
    return rows, problems


def check_language(code, rows, table, ini):
    problems = []
    for key in list(table) + list(ini):
        if key not in rows:
            problems.append(f"{code}: {key} not translated")
    for key, (text, made_from) in rows.items():
        if key.startswith("["):
            english = ini.get(key)
            if english is None:
                problems.append(f"{code}: {key} is not an English language-file key")
                continue
            value = text
            if value != value.strip() or "\\" in value and "\\" not in english:
                problems.append(f"{code}: {key} has blanks at its ends or an escape")
            limit = LONG_VALUES.get(key, SHORT_VALUE)
            if len(value) > limit:
                problems.append(f"{code}: {key} is {len(value)} characters; the program reads {limit}")
        else:
            english = table.get(key)
            if english is None:
                problems.append(f"{code}: {key} is not an English string id")
                continue
            value = unescape(text)
        if not value.strip():
            problems.append(f"{code}: {key} is empty")
        if made_from is not None and made_from != (english if key.startswith("[") else escape(english)):
            problems.append(f"{code}: {key} was translated from an older English text: {made_from!r}")
        if key in SAME_AS_ENGLISH and key != "[LANG]VERSION" and value != english:
            problems.append(f"{code}: {key} is a setting and must stay {english!r}")
        want, got = shape(english), shape(value)
        for what in want:
            if want[what] != got[what]:
                problems.append(f"{code}: {key}: {what} {got[what]} instead of {want[what]}: {text!r}")
    return problems


def write_outputs(code, iso, offset, name, version, rows, table, ini_lines):
    out = [f"# Kalvix4 resource strings, {name} (English id + {offset}). Generated by "
           "lang/make_translations.py from translations/" + code + ".tsv.\n"]
    for key in sorted(table, key=int):
        out.append(f"{int(key) + offset}\t{escape(unescape(rows[key][0]))}\n")
    (ROOT / "strings" / f"{iso}.tsv").write_text("".join(out), encoding="utf-8", newline="\n")

    lines, section = [], ""
    for line in ini_lines:
        t = line.strip()
        if line.startswith("; Kalvix4 language file:"):
            lines.append(f"; Kalvix4 language file: {name}. Generated by make_translations.py from "
                         f"translations/{code}.tsv.")
            continue
        if t.startswith("["):
            section = t[1:t.index("]")].strip()
            lines.append(line)
            continue
        kv = ini_key_of(line, section)
        if not kv:
            lines.append(line)
            continue
        key = line.partition("=")[0]
        value = version if kv[0] == "[LANG]VERSION" else rows[kv[0]][0]
        lines.append(f"{key}={value}")
    (ROOT / "lang" / f"Kalvix4_{code}_4_0_4.ini").write_text("\n".join(lines) + "\n", encoding="utf-8",
                                                             newline="\n")


def record_english(path: Path, table, ini):
    lines = path.read_text(encoding="utf-8").splitlines()
    out = []
    for line in lines:
        fields = line.split("\t")
        if line.startswith("#") or len(fields) != 2:
            out.append(line)
            continue
        key = fields[0].strip()
        english = ini.get(key) if key.startswith("[") else (escape(table[key]) if key in table else None)
        out.append(line if english is None else f"{line}\t{english}")
    path.write_text("\n".join(out) + "\n", encoding="utf-8", newline="\n")


def main(argv) -> int:
    check_only = "--check" in argv
    table = read_english_table()
    ini_lines, ini = read_english_ini()
    ini.pop("[LANG]VERSION", None)
    problems, sources = [], {}
    for code, iso, offset, name, version in LANGS:
        path = ROOT / "translations" / f"{code}.tsv"
        if "--record-english" in argv:
            record_english(path, table, ini)
        rows, p = read_source(path)
        problems += p + check_language(code, rows, table, ini)
        sources[code] = rows
    if problems:
        print("\n".join(problems), file=sys.stderr)
        print(f"{len(problems)} problem(s); nothing written.", file=sys.stderr)
        return 1
    if not check_only:
        for code, iso, offset, name, version in LANGS:
            write_outputs(code, iso, offset, name, version, sources[code], table, ini_lines)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
