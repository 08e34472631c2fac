#!/usr/bin/env python3
"""Damages the frame headers of an MPEG-1 Layer III file the way the damaged-stream tests
do (the first header byte of 5 % or 20 % of the frames, or of every other frame; or all
four header bytes of 5 % or 20 %), then decodes each damaged file with taramil2-decode and
the peer decoders run as programs (ffmpeg, mpg123, minimp3-decode), and prints how many
frames each kept against the frames left whole.

    tools/damage_table.py DECODE_TOOL [SOURCE.mp3] [--minimp3 PATH] [--work DIR]

A decoder's frames kept are its decoded samples per channel over 1152: a decoder that
also plays a damaged frame (or a false one) counts more than the whole frames, one that
drops whole frames near the damage fewer. The source's header frame (Xing/Info), if any,
is left out first so that no decoder trims the encoder's delay and padding.
"""
import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

BITRATES = [0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0]
RATES = [44100, 48000, 32000, 0]


def frames_of(data):
    """Offsets and lengths of the MPEG-1 Layer III frames, walked header to header."""
    at = 0
    if data[:3] == b"ID3":
        size = data[6] << 21 | data[7] << 14 | data[8] << 7 | data[9]
        at = 10 + size + (10 if data[5] & 0x10 else 0)
    while at + 4 <= len(data) and not (data[at] == 0xFF and data[at + 1] & 0xFE == 0xFA):
        at += 1
    out = []
    while at + 4 <= len(data):
        w = struct.unpack(">I", data[at:at + 4])[0]
        if w & 0xFFFE0000 != 0xFFFA0000:
            break
        br, sr, pad = BITRATES[(w >> 12) & 15], RATES[(w >> 10) & 3], (w >> 9) & 1
        if br == 0 or sr == 0:
            break
        length = 144000 * br // sr + pad
        if at + length > len(data):
            break
        out.append((at, length))
        at += length
    return out


def strip_header_frame(data, frames):
    at, length = frames[0]
    body = data[at:at + length]
    if b"Xing" in body or b"Info" in body:
        frames = frames[1:]
    return frames


def damaged(data, frames, pick, whole_header, seed):
    rnd = random.Random(seed)
    out = bytearray()
    good = 0
    for i, (at, length) in enumerate(frames):
        frame = bytearray(data[at:at + length])
        if pick(i, rnd):
            if whole_header:
                for k in range(4):
                    frame[k] = rnd.randrange(256)
                if frame[0] == 0xFF:
                    frame[0] = 0
            else:
                frame[0] = rnd.randrange(255)  # anything but 0xFF
        else:
            good += 1
        out += frame
    return bytes(out), good


def samples(cmd, path, out_dir):
    """Decoded samples per channel, or None when the decoder is missing or failed."""
    if cmd[0] == "taramil2-decode":
        wav = os.path.join(out_dir, "t.wav")
        r = subprocess.run([cmd[1], "--no-gapless", path, wav], capture_output=True)
        if r.returncode != 0 or not os.path.exists(wav):
            return None
        with open(wav, "rb") as f:
            head = f.read(64)
        channels = struct.unpack("<H", head[22:24])[0]
        at = head.find(b"data")
        data_bytes = os.path.getsize(wav) - (at + 8)
        return data_bytes // (2 * channels)
    if cmd[0] == "ffmpeg":
        r = subprocess.run(["ffmpeg", "-v", "quiet", "-err_detect", "ignore_err", "-i", path,
                            "-f", "s16le", "-ac", "2", "-"], capture_output=True)
        return len(r.stdout) // 4
    if cmd[0] == "mpg123":
        r = subprocess.run(["mpg123", "-q", "--no-gapless", "-s", "--stereo", path], capture_output=True)
        return len(r.stdout) // 4
    if cmd[0] == "minimp3":
        raw = os.path.join(out_dir, "m.raw")
        r = subprocess.run([cmd[1], path, raw], capture_output=True, text=True)
        for word in r.stderr.split():
            if word.startswith("samples="):
                total = int(word.split("=")[1])
                break
        else:
            return None
        return total  # per channel, as the driver counts them
    return None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    vectors = os.environ.get("TARAMIL_VECTORS", os.path.join(here, "..", "..", "shared", "vectors"))
    ap = argparse.ArgumentParser()
    ap.add_argument("decode_tool")
    ap.add_argument("source", nargs="?", default=os.path.join(vectors, "extra", "m1_44k_joint_transients.mp3"))
    ap.add_argument("--minimp3", default=os.path.join(here, "..", "..", "shared", "peers", "minimp3-decode"))
    ap.add_argument("--work")
    args = ap.parse_args()

    with open(args.source, "rb") as f:
        data = f.read()
    frames = strip_header_frame(data, frames_of(data))
    if len(frames) < 20:
        sys.exit(f"{args.source}: not an MPEG-1 Layer III file of some length")
    # Long enough for the shares to mean something: the source's frames over and over.
    while len(frames) < 2000:
        frames = frames + frames
    decoders = [("taramil2", ["taramil2-decode", args.decode_tool])]
    if shutil.which("ffmpeg"):
        decoders.append(("ffmpeg", ["ffmpeg"]))
    if shutil.which("mpg123"):
        decoders.append(("mpg123", ["mpg123"]))
    if os.access(args.minimp3, os.X_OK):
        decoders.append(("minimp3", ["minimp3", args.minimp3]))

    cases = [
        ("none", lambda i, r: False, False),
        ("5 % sync damage", lambda i, r: r.random() < 0.05, False),
        ("20 % sync damage", lambda i, r: r.random() < 0.20, False),
        ("5 % headers destroyed", lambda i, r: r.random() < 0.05, True),
        ("20 % headers destroyed", lambda i, r: r.random() < 0.20, True),
        ("every other frame, the first damaged", lambda i, r: i % 2 == 0, False),
        ("every other frame, the first whole", lambda i, r: i % 2 == 1, False),
    ]
    work = args.work or tempfile.mkdtemp(prefix="damage_table.")
    os.makedirs(work, exist_ok=True)
    print(f"{'damage':40s} {'whole':>6s} " + " ".join(f"{name:>16s}" for name, _ in decoders))
    for n, (name, pick, whole_header) in enumerate(cases):
        bytes_, good = damaged(data, frames, pick, whole_header, 1000 + n)
        path = os.path.join(work, f"case{n}.mp3")
        with open(path, "wb") as f:
            f.write(bytes_)
        cells = []
        for _, cmd in decoders:
            s = samples(cmd, path, work)
            cells.append(f"{'failed':>16s}" if s is None else f"{s / 1152:9.1f} ({100.0 * s / 1152 / good:4.0f}%)")
        print(f"{name:40s} {good:6d} " + " ".join(cells))
    if not args.work:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
