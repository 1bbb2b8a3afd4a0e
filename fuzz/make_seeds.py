#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into corpus/<target>/ (small, committed).

Run again after changing the input layout of a target; libFuzzer keeps what it finds in a
scratch folder of its own, so the committed seeds change only here.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def named(b):
    return bytes([len(b)]) + b


# INI: section, key and value of one write (length byte first), then the file.
def ini(name, section, key, value, body):
    put("ini", name, named(section) + named(key) + named(value) + body)


settings = (b"; settings\r\n[CONFIG]\r\nLANGUAGE=3000\r\nCOMPANY_NAME=\"Acme Foods\"\r\n\r\n"
            b"[LAST_OPENED]\r\nDATE=13/12/2026\r\n")
ini("crlf", b"CONFIG", b"LANGUAGE", b"9000", settings)
ini("lf", b"config", b"NEW", b"1", settings.replace(b"\r\n", b"\n"))
ini("cr", b"LAST_OPENED", b"DATE", b"x", settings.replace(b"\r\n", b"\r"))
ini("mixed_encodings", b"A", b"K", b"Caf\xc3\xa9",
    b"\xef\xbb\xbf[A]\r\nW=Caf\xe9 \x80\r\nU=Caf\xc3\xa9 \xe2\x82\xac\r\nK=1\r\n")
ini("utf16", b"A", b"K", b"v", b"\xff\xfe" + "[A]\r\nK=v\r\n".encode("utf-16-le"))
# A surrogate without its partner in another key, and a second byte-order mark: the write of K
# leaves V reading as before.
ini("utf16_broken_surrogate", b"A", b"K", b"2",
    b"\xff\xfe\xff\xfe" + "[A]\r\nK=1\r\nV=a".encode("utf-16-le") + b"\x00\xd8" + "b\r\n".encode("utf-16-le"))
ini("odd_lines", b"[B", b" k ", b"' q '", b"[A\r\n=\r\n==\r\n[\r\n]\r\n;K=x\r\n[[B]\r\nk=\r\n")


# Serial link: logger type (index), command (index), then the logger's answers (length byte,
# bytes), one per packet the program writes.
TYPES = [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 15, 16, 17]
COMMANDS = [5, ord('6'), ord('9'), ord(':'), ord('?'), ord('B'), ord('V'), ord('X'), ord('Y'), ord('Z'),
            ord('5'), ord('['), ord('\\'), ord('c'), ord('d'), ord('f'), ord('h'), ord('l'), ord('m'), ord('n'),
            ord('o'), ord('q'), ord('s'), ord('u'), ord('x'), ord('y'), ord('W')]


def frame(code, counter, data):
    s = (code + (counter & 0xFF) + (counter >> 8) + len(data) + sum(data)) & 0xFFFF
    return bytes([0xAA, code, counter & 0xFF, counter >> 8, len(data)]) + data + bytes([s >> 8, s & 0xFF, 0x55])


def link(name, type_, command, answers):
    out = bytes([TYPES.index(type_), COMMANDS.index(command)])
    for a in answers:
        out += named(a)
    put("serial_link", name, out)


link("short_read", 9, ord('f'), [frame(7, 1, b"\x01\x02\x03\x04")])
link("identity", 9, 5, [frame(4, 0, b"Kestraven-QM340i-V01")])
link("nak_then_data", 3, ord('f'), [frame(2, 0, b""), frame(7, 1, b"\x00\x00\x00\x01")])
link("available_then_nak", 5, ord('f'), [frame(6, 0, b"") + frame(2, 0, b"")] * 6)
block = bytes(range(256)) + bytes(range(224))
link("long_read", 6, ord('m'), [frame(7, i + 1, block[i * 32:(i + 1) * 32]) for i in range(15)] + [frame(3, 0, b"")])
link("chunked_write", 6, ord('o'), [frame(1, 0, b"")] * 16 + [frame(3, 0, b"")])
header = bytes([0xFF, 4, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0xFF])
samples = bytes([0x10, 0x01] * 4)
link("download", 5, ord('Z'), [frame(7, 1, header), frame(7, 2, samples + bytes(24)), frame(7, 3, bytes(16)),
                               frame(3, 0, b"")])
link("error_reply", 4, ord('['), [frame(49, 0, b"\x04\x00\x00\x00\x07")])
link("noise", 2, ord('c'), [b"\x55\x55\x13\xaa\x07\x01\x00\xff", frame(7, 1, bytes(81))])


# Log decoders: type, flags, Temperature_log_Size, Sample_Rate, Start_DateTime,
# Delay_Start_Period, the two calibration constants, the thermistor scale, Eng_Zero, Eng_Span,
# the alarm levels and times, then the raw log.
def decoder(name, type_, readings, raw, c1=0.0, c2=1.0, low=-120, high=3000, zero=0.0, span=1.0):
    head = struct.pack("<BBidd i ff hh ff ff hh", type_, 0, readings, 1.0 / 1440, 46000.25, 600, c1, c2, low, high,
                       zero, span, 30.0, -5.0, 2, 2)
    put("log_decoders", name, head + raw)


decoder("type1", 1, 8, bytes([0x01, 0x90, 0x01, 0x90] * 8), c1=-13.7, c2=4000.0)
decoder("type2", 2, 8, bytes([0x91, 0x01] * 8))
decoder("type5", 5, 8, bytes([0x00, 0x40, 0xFF, 0x3F] * 4))
decoder("type7", 7, 8, bytes([0x00, 0x40, 0x10, 0x41] * 8))
decoder("type9", 9, 8, bytes(range(16)), span=2.0)
decoder("type16", 16, 8, bytes(range(200, 216)), zero=-1.0, span=10.0)
decoder("unknown", 18, 100000, bytes(7))


# Data files: which file (index), then edits of its first row: a 16-bit column index, a kind
# (0 64-bit integer, 1 16-bit integer, 2 real, 3 text, 4 run of one character, 5 null) and
# its value. An input of one byte loads the file as the writer made it.
for i in range(8):
    put("single_trace", "file%d" % i, bytes([i]))
put("single_trace", "counts", bytes([2]) + struct.pack("<HBh", 30, 1, 30000) + struct.pack("<HBq", 20, 0, 10 ** 12))
put("single_trace", "real", bytes([4]) + struct.pack("<HBd", 25, 2, 1e20))
put("single_trace", "long_text", bytes([5]) + struct.pack("<HBHB", 33, 4, 9000, ord('F')))
for i in range(4):
    put("multi_channel", "file%d" % i, bytes([i]))
put("multi_channel", "counts", bytes([0]) + struct.pack("<HBh", 12, 1, 30000))
put("multi_channel", "real", bytes([3]) + struct.pack("<HBd", 40, 2, 1e300))
put("multi_channel", "long_text", bytes([1]) + struct.pack("<HBHB", 60, 4, 20000, ord('7')))


# Network bus: which call (0 list, 1 dump, 2 status, 3 user manifest, 4 device-list batch,
# 5 owner manifest), then the bytes the server sends before it closes.
def net(name, call, body):
    put("net_wire", name, bytes([call]) + body)


readings = __import__("base64").b64encode(struct.pack("<3i", 100, 200, 300))
raw = b'["' + readings + b'","","","","","","","",""]'
net("list", 0, b'{"id":1,"status":0,"serials":["QM9-0001","QM9-0002"]}\n')
net("list_long", 0, b'{"id":1,"status":0,"serials":[' + b",".join(b'"S%d"' % i for i in range(1100)) + b"]}\n")
net("dump", 1, b'{"event":"UpgradeProgressBar","max":3,"min":0,"value":3}\n'
    b'{"id":1,"status":0,"dump":{"count":3,"newestTime":46000.5,"raw":' + raw + b'}}\n')
net("dump_huge_count", 1, b'{"id":1,"status":0,"dump":{"count":400000000,"newestTime":46000.5,"raw":' + raw + b'}}\n')
net("dump_max_count", 1, b'{"id":1,"status":0,"dump":{"count":2147483647,"newestTime":46000.5,"raw":' + raw + b'}}\n')
net("events_only", 1, b'{"event":"UpgradeProgressBar","max":9,"min":0,"value":1}\n' * 50 + b'{"event":"ListNotify"}\n' * 50)
net("status", 2, b'{"id":1,"status":0,"record":{"startTime":46000,"readings":5,"maxReadings":100,"parameterCount":2,'
    b'"full":false,"oldestPosition":0,"lastReadingTime":46000.1,"systemState":1,"issueTime":45999}}\n')
net("unended", 2, b'{"id":1,"status":0,"record":{"startTime":')
net("manifest", 3, b'{"id":1,"status":0,"text":"Freezer 3, ward B"}\n')
net("manifest_long", 3, b'{"id":1,"status":0,"text":"' + b"M" * 2000 + b'"}\n')
net("batch", 4, b"".join(b'{"id":%d,"status":2}\n' % i for i in range(1, 13)))
net("owner", 5, b'{"id":1,"status":0,"text":"\\u00ff\\u00ff\\u00ff\\u00ff"}\n')


# Pass-code store: the length of a value to write (then the value), then the file.
def secrets(name, value, body):
    put("secrets", name, bytes([len(value)]) + value + body)


def entry(key, value):
    import hashlib
    v = __import__("base64").b64encode(value)
    n = b"%d" % len(value)
    check = hashlib.sha256(key + b"\t" + v + b"\t" + n).hexdigest()[:16].encode()
    return key + b"\t" + v + b"\t" + n + b"\t" + check + b"\n"


good = b"#kalvix-secrets 2\n" + entry(b"serial-logger/pass-code", b"file:4711") + entry(b"mk3-tag/pass-code", b"keyring")
secrets("current", b"file:1234", good)
secrets("cut_value", b"file:1", good.replace(b"ZmlsZTo0NzEx", b"ZmlsZTo0"))
secrets("damaged_name", b"", good.replace(b"serial-logger", b"serial-loggex"))
secrets("old_form", b"file:99", b"serial-logger/pass-code\tZmlsZTo0NzEx\n")
secrets("old_form_cut", b"file:99", b"serial-logger/pass-code\tZmlsZTo0N\n")
secrets("truncated", b"x", good[:60])
headerless = good[good.index(b"\n") + 1:]
secrets("header_lost_cut", b"file:2", headerless[:headerless.index(b"ZmlsZTo0NzEx") + 8])


# owserver answers: a byte picking the message (0 read, 1 write, 2 dir, 3 presence, 4 dirall;
# +5 feeds the bytes in small pieces), then what owserver sends: frames of a 24-byte header
# (version, payload, return value, flags, size, offset; big-endian) and the payload.
def ow_frame(ret, payload, size=None, announced=None):
    n = len(payload) if announced is None else announced
    return struct.pack(">6i", 0, n, ret, 0x102, len(payload) if size is None else size, 0) + payload


keep_alive = struct.pack(">6i", 0, -1, 0, 0x102, 0, 0)
put("owserver_frames", "read", bytes([0]) + keep_alive + ow_frame(12, b"     21.5000"))
put("owserver_frames", "read_pieces", bytes([5]) + ow_frame(12, b"       1e300"))
put("owserver_frames", "read_error", bytes([0]) + ow_frame(-2, b""))
put("owserver_frames", "write", bytes([1]) + ow_frame(0, b""))
put("owserver_frames", "dir", bytes([2]) + ow_frame(0, b"/21.4AEC29CDBAAB\0") + ow_frame(0, b"/bus.0\0") + ow_frame(0, b""))
put("owserver_frames", "presence", bytes([3]) + ow_frame(0, b"!J\xec)\xcd\xba\xabY"))
put("owserver_frames", "dirall", bytes([4]) + ow_frame(0, b"/21.4AEC29CDBAAB,/bus.0,/settings\0"))
put("owserver_frames", "oversized", bytes([0]) + ow_frame(5000, b"7" * 5000))
put("owserver_frames", "announced", bytes([0]) + ow_frame(1 << 30, b"21.5", announced=1 << 30))
put("owserver_frames", "truncated", bytes([5]) + ow_frame(100, b"21.5", announced=100))
put("owserver_frames", "keep_alives", bytes([0]) + keep_alive * 60)

# Form numbers: a byte choosing the decimal character (1 a comma, 0 a point), then the text typed.
for name, comma, text in [("comma_point", 1, "23.5"), ("comma_comma", 1, " -23,5 "), ("point_comma", 0, "1,000"),
                          ("thousands", 1, "1.000,5"), ("exponent", 0, "1e22"), ("long", 0, "1" + "0" * 300),
                          ("beyond_single", 1, "1" + "0" * 39 + ",5"), ("tiny", 0, "0.00005"), ("word", 1, "Not Set"),
                          ("sign_only", 0, "+"), ("other_digits", 0, "\u0661\u0662"), ("blank_nbsp", 1, "\u00a012,5\u00a0"),
                          ("thousand_point", 1, "1.000"), ("thousand_point_signed", 1, "-12.500"),
                          ("point_after_zero", 1, "0.125"), ("long_first_group", 1, "1234.567"),
                          ("largest_single", 0, "340282350000000000000000000000000000000"),
                          ("beyond_largest_single", 0, "340282356779733661637539395458142568448"),
                          ("single_rounded_once", 1, "16777217,000000001"),
                          ("below_single", 0, "0." + "0" * 60 + "1")]:
    put("form_number", name, bytes([comma]) + text.encode("utf-8"))
