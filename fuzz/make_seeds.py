#!/usr/bin/env python3
"""Writes the fuzzers' seed corpus: saved states for the state fuzzer, and argument lines with small
WAV, AIFF and FLAC files for the render fuzzer. The corpus is committed; run this only to rebuild it."""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

PARAMS = [("sync", "0.0"), ("noteValue", "8.0"), ("time", "450.0"), ("feedback", "0.3499999940395355"),
          ("mix", "0.3499999940395355"), ("lpf", "8000.0"), ("bypass", "0.0")]


def state_xml(params, root="HalvortineState", version='1'):
    children = "".join('<PARAM id="%s" value="%s"/>' % p for p in params)
    return '<?xml version="1.0" encoding="UTF-8"?>\n<%s version="%s">%s</%s>' % (root, version, children, root)


def host_binary(text):
    """The wrapper hosts store: magic 0x21324356, the text's length, the UTF-8 text and a NUL."""
    data = text.encode("utf-8")
    return struct.pack("<II", 0x21324356, len(data) + 1) + data + b"\0"


def state_seeds():
    full = state_xml(PARAMS)
    dub = state_xml([("time", "750"), ("feedback", "0.7"), ("mix", "0.45"), ("lpf", "3500")])
    return {
        "default.bin": host_binary(full),
        "dub-echo.bin": host_binary(dub),
        "default.xml": full.encode(),
        "partial.xml": state_xml([("time", "1234.5"), ("sync", "1")]).encode(),
        "out-of-range.xml": state_xml([("time", "1e9"), ("feedback", "-3"), ("noteValue", "99"), ("lpf", "0")]).encode(),
        "not-numbers.xml": state_xml([("time", "nan"), ("mix", "inf"), ("feedback", "0x10"), ("lpf", "")]).encode(),
        "unknown-ids.xml": state_xml([("volume", "1"), ("", "2"), ("time", "20")]).encode(),
        "other-root.xml": state_xml(PARAMS, root="PARAMS").encode(),
        "future-version.xml": state_xml(PARAMS, version="99").encode(),
        "entities.xml": b'<HalvortineState><PARAM id="&#116;ime" value="&#49;00"/><!-- c --><![CDATA[x]]></HalvortineState>',
        "truncated.bin": host_binary(full)[:40],
        # Found by the fuzzer: JUCE's XML reader looped forever on an instruction followed by text.
        "instruction-then-text.xml": b'<HalvortineState version="1"><?x?>b<PARAM id="time" value="10"/></HalvortineState>',
        # Found by the fuzzer: a character reference cut off by the end walked JUCE's reader past it.
        "cut-reference.bin": host_binary('<HalvortineState version="1"><PARAM id="time" value="10"/>&#x4')[:-1],
        # A character cut off by the end of the data.
        "cut-character.bin": host_binary(full)[:-1] + b"\xe2",
    }


def sine(frames, channels, amplitude=0.5):
    return [[amplitude * math.sin(2 * math.pi * 440 * i / 44100 + c) for c in range(channels)] for i in range(frames)]


def wav(frames, channels, rate, bits):
    data = bytearray()
    for frame in frames:
        for x in frame:
            if bits == 8:
                data += struct.pack("<B", int(round(x * 127)) + 128)
            elif bits == 16:
                data += struct.pack("<h", int(round(x * 32767)))
            elif bits == 24:
                data += struct.pack("<i", int(round(x * 8388607)))[:3]
    block = channels * bits // 8
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + bytes(data)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def many_channels_wav(channels):
    """An extensible WAV whose header claims far more channels than its few bytes of data hold."""
    pcm = bytes.fromhex("0100000000001000800000aa00389b71")
    fmt = struct.pack("<HHIIHHHHI", 0xFFFE, channels, 44100, 0, channels * 2, 16, 22, 16, 0) + pcm
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", 16) + bytes(16)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def extended(rate):
    """An 80-bit IEEE extended float, as AIFF stores its sample rate."""
    exponent = 16383 + int(math.floor(math.log2(rate)))
    mantissa = int(rate * (1 << (63 - int(math.floor(math.log2(rate))))))
    return struct.pack(">HQ", exponent, mantissa)


def aiff(frames, channels, rate):
    data = b"".join(struct.pack(">h", int(round(x * 32767))) for frame in frames for x in frame)
    comm = struct.pack(">hIh", channels, len(frames), 16) + extended(rate)
    ssnd = struct.pack(">II", 0, 0) + data
    body = b"AIFF" + b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    return b"FORM" + struct.pack(">I", len(body)) + body


def crc8(data):
    crc = 0
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = ((crc << 1) ^ 0x07) & 0xFF if crc & 0x80 else (crc << 1) & 0xFF
    return crc


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x8005) & 0xFFFF if crc & 0x8000 else (crc << 1) & 0xFFFF
    return crc


def flac(frames, rate=44100):
    """Stereo 16-bit FLAC, one frame of verbatim subframes (no compression needed for a seed)."""
    n = len(frames)
    info = struct.pack(">HH", n, n) + b"\0\0\0" + b"\0\0\0"
    packed = (rate << 44) | ((2 - 1) << 41) | ((16 - 1) << 36) | n
    info += packed.to_bytes(8, "big") + b"\0" * 16
    header = b"fLaC" + bytes([0x80, 0, 0, len(info)]) + info

    frame = bytes([0xFF, 0xF8, 0x69, 0x18, 0x00, n - 1])  # 8-bit block size, 44.1 kHz, L/R, 16 bit, frame 0
    frame += bytes([crc8(frame)])
    for channel in range(2):
        frame += b"\x02" + b"".join(struct.pack(">h", int(round(f[channel] * 32767))) for f in frames)
    frame += struct.pack(">H", crc16(frame))
    return header + frame


def render_seeds():
    stereo = sine(200, 2)
    mono = sine(150, 1)
    return {
        "plain-wav": b"\0" + wav(stereo, 2, 44100, 16),
        "preset-mono24": b"--preset\nDub Echo\n--set\nmix=0.3\0" + wav(mono, 1, 48000, 24),
        "sync-aiff": b"--bpm\n120\n--set\nsync=on\n--set\nnoteValue=1/8D\n--float\0" + aiff(stereo, 2, 44100),
        "flac-block1": b"--block\n1\n--set\ntime=1\0" + flac(sine(64, 2)),
        "list-8bit": b"--list\n--preset\nPing Pong\n--set=feedback=0.95\0" + wav(sine(100, 1), 1, 8000, 8),
        "demo": b"--demo\n--block\n4096\n--preset\n3\0",
        "bad-options": b"--bpm\nfast\n--block\n0\n--set\nvolume=11\0" + wav(stereo, 2, 44100, 16),
        # Found by the fuzzer: an argument that is not UTF-8 overran JUCE's string building.
        "latin1-argument": b"--preset\nDub \xc9cho\xe2\0" + wav(stereo, 2, 44100, 16),
        # Found by the fuzzer on Debian 13: JUCE 8's UTF-8 check read past an argument ending in a
        # lead byte (no NUL: the whole input is arguments).
        "lead-byte-at-end-argument": b"--pDu:8\xd536\xcagndAudioParameter\xf4R\x10\n\x041",
        # Found by the fuzzer on Debian 13: JUCE 8's UTF-8 check passed a run of lead bytes that its
        # string building then read past.
        "lead-byte-run-argument": b"-" + b"\xf1" * 17 + b"\xf0" + b"\xf1" * 6 + b"\xed" + b"\xf1" * 5
        + b"-\n\xf1\xf1\xf1\xf1\xf1en-md-block\n40\ne--prset\n1\0",
        # Found by the fuzzer: a header claiming hundreds of channels led JUCE's WAV reader past the
        # speakers it has names for.
        "many-channels-wav": b"\0" + many_channels_wav(300),
    }


def write(folder, files):
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    write(os.path.join(HERE, "corpus", "state"), state_seeds())
    write(os.path.join(HERE, "corpus", "render"), render_seeds())
