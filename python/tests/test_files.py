"""ostrel.encode_file and ostrel.decode_file: the programs' bytes from file to file."""

import re
import struct
import subprocess

import numpy as np
import pytest

import ostrel
from conftest import program, run, signal


def chunk(name, body):
    return name + struct.pack("<I", len(body)) + body


def fmt(channels, rate, tag=1, bits=16, extensible=False):
    body = struct.pack("<HHIIHH", tag, channels, rate, rate * channels * 2, channels * 2, bits)
    if extensible:
        body += struct.pack("<HHI", 22, bits, 3) + bytes.fromhex(
            "0100000000001000800000aa00389b71")
    return chunk(b"fmt ", body)


def wave(samples, rate, chunks=None, data_extra=b""):
    data = chunk(b"data", samples.astype("<i2").tobytes()) + data_extra
    body = b"WAVE" + b"".join(chunks if chunks is not None else [fmt(samples.shape[1], rate)])
    body += data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def wave64(samples, rate, mark=b"RF64"):
    """The 64-bit form of `wave`: sizes of 0xFFFFFFFF, the real ones in a "ds64" chunk."""
    plain = wave(samples, rate)
    data_size = 2 * samples.size
    ds64 = chunk(b"ds64", struct.pack("<QQQI", len(plain) + 36 - 8, data_size, len(samples), 0))
    body = plain[12:].replace(b"data" + struct.pack("<I", data_size), b"data\xff\xff\xff\xff")
    return mark + b"\xff\xff\xff\xff" + b"WAVE" + ds64 + body


STEREO = signal(2 * 1152 + 7)
MONO = signal(3000, 1, 48000)
WAVES = {
    "plain": wave(STEREO, 44100),
    "list chunk": wave(STEREO, 44100, [fmt(2, 44100), chunk(b"LIST", b"INFOabcd")]),
    "odd chunk, padded": wave(STEREO, 44100, [fmt(2, 44100), chunk(b"junk", b"abc") + b"\0"]),
    "odd chunk, unpadded": wave(STEREO, 44100, [fmt(2, 44100), chunk(b"junk", b"abc")]),
    "extensible": wave(STEREO, 44100, [fmt(2, 44100, 0xFFFE, extensible=True)]),
    "mono 48 kHz": wave(MONO, 48000),
    "two fmt chunks": wave(MONO, 32000, [fmt(2, 44100), fmt(1, 32000)]),
    "trailing chunk": wave(STEREO, 44100, data_extra=chunk(b"LIST", b"INFO")),
    "data cut short": wave(STEREO, 44100)[:-1001],
    "rf64": wave64(STEREO, 44100),
    "bw64 mono 22.05 kHz": wave64(signal(3000, 1, 22050), 22050, b"BW64"),
}


@pytest.mark.parametrize("data", WAVES.values(), ids=WAVES.keys())
@pytest.mark.parametrize("settings, options", [({}, []), ({"layer": 1, "bitrate": 192},
                                                           ["-l1", "-B192"])])
def test_wave_files_encode_as_ostrel_does(tmp_path, data, settings, options):
    (tmp_path / "in.wav").write_bytes(data)
    run("ostrel", tmp_path / "in.wav", tmp_path / "expected.mp2", *options)
    ostrel.encode_file(tmp_path / "in.wav", tmp_path / "out.mp2", **settings)
    assert (tmp_path / "out.mp2").read_bytes() == (tmp_path / "expected.mp2").read_bytes()


@pytest.mark.parametrize("settings, options", [
    ({}, []), ({"rate": 32000, "mode": "mono", "bitrate": 64}, ["-S32000", "-Mm", "-B64"])])
def test_raw_files_encode_as_ostrel_does(tmp_path, settings, options):
    (tmp_path / "in.raw").write_bytes(STEREO.tobytes() + b"\x01\x02\x03")
    run("ostrel", tmp_path / "in.raw", tmp_path / "expected.mp2", *options)
    ostrel.encode_file(tmp_path / "in.raw", tmp_path / "out.mp2", raw=True, **settings)
    assert (tmp_path / "out.mp2").read_bytes() == (tmp_path / "expected.mp2").read_bytes()


NOT_PCM = {
    "mpeg.mp2": (ostrel.encode(STEREO, 44100)[:3000], "an MPEG audio stream"),
    "tagged.mp3": (b"ID3\x04" + bytes(200), "an ID3-tagged file"),
    "x.flac": (b"fLaC" + bytes(200), "a FLAC file"),
    "x.ogg": (b"OggS" + bytes(200), "an Ogg file"),
    "x.aiff": (b"FORM\0\0\0\x10AIFC" + bytes(200), "an AIFF file"),
    "x.caf": (b"caff" + bytes(200), "a CAF file"),
    "x.m4a": (b"\0\0\0\x20ftypM4A " + bytes(200), "an MP4 file"),
}


@pytest.mark.parametrize("name", NOT_PCM)
def test_inputs_of_other_formats_are_refused_as_ostrel_refuses_them(tmp_path, name):
    data, kind = NOT_PCM[name]
    (tmp_path / name).write_bytes(data)
    done = subprocess.run([program("ostrel"), tmp_path / name, tmp_path / "expected.mp2"],
                          capture_output=True, text=True)
    assert done.returncode == 1 and f"(it looks like {kind})" in done.stdout + done.stderr
    refusal = re.escape(f"is not PCM audio (it looks like {kind})")
    for raw in (False, True):
        with pytest.raises(ostrel.Error, match=refusal):
            ostrel.encode_file(tmp_path / name, tmp_path / "out.mp2", raw=raw)
    assert not (tmp_path / "out.mp2").exists()


def test_inputs_that_are_not_usable_wave_files_are_refused(tmp_path):
    # file: (contents, the reason given, the library's as the program prints it)
    cases = {
        "in.raw": (STEREO.tobytes(), "not a WAVE file"),
        "riff.wav": (b"RIFF", "no \"WAVE\" form at byte 8"),
        "float.wav": (wave(STEREO, 44100, [fmt(2, 44100, tag=3, bits=32)]),
                      ": 32-bit float samples (format tag 3): ostrel reads 16-bit PCM"),
        "no fmt.wav": (wave(STEREO, 44100, []), ": no complete \"fmt \" chunk before \"data\""),
        "three channels.wav": (wave(signal(100, 3), 44100), ": 3 channels: at most 2"),
    }
    for name, (data, why) in cases.items():
        (tmp_path / name).write_bytes(data)
        with pytest.raises(ostrel.Error) as refused:
            ostrel.encode_file(tmp_path / name, tmp_path / "out.mp2")
        assert refused.value.code is None
        assert why in str(refused.value)
        assert not (tmp_path / "out.mp2").exists()
    with pytest.raises(ostrel.Error, match="is a WAVE file"):
        ostrel.encode_file(tmp_path / "float.wav", tmp_path / "out.mp2", raw=True)
    (tmp_path / "in.wav").write_bytes(wave(STEREO, 22050 // 2))
    with pytest.raises(ostrel.SettingsError):
        ostrel.encode_file(tmp_path / "in.wav", tmp_path / "out.mp2")
    with pytest.raises(ValueError):
        ostrel.encode_file(tmp_path / "in.wav", tmp_path / "out.mp2", rate=44100)
    assert not (tmp_path / "out.mp2").exists()


@pytest.mark.parametrize("options", [[], ["-R"], ["-H"], ["-R", "-H"]])
def test_streams_decode_as_palvo_does(tmp_path, options):
    stream = tmp_path / "in.mp2"
    stream.write_bytes(ostrel.encode(signal(30000, 1, 32000), 32000, bitrate=96))
    run("palvo", stream, tmp_path / "expected.out", *options)
    ostrel.decode_file(stream, tmp_path / "out", raw="-R" in options, half_rate="-H" in options)
    assert (tmp_path / "out").read_bytes() == (tmp_path / "expected.out").read_bytes()


def test_a_file_without_frames_gives_no_output(tmp_path):
    (tmp_path / "in.mp2").write_bytes(b"no frame here" * 100)
    with pytest.raises(ostrel.Error, match="no Layer I or II frame"):
        ostrel.decode_file(tmp_path / "in.mp2", tmp_path / "out.wav")
    assert not (tmp_path / "out.wav").exists()


def test_the_input_is_never_the_output(tmp_path):
    wav = tmp_path / "in.wav"
    wav.write_bytes(WAVES["plain"])
    with pytest.raises(ValueError):
        ostrel.encode_file(wav, wav)
    ostrel.encode_file(wav, tmp_path / "in.mp2")
    stream = (tmp_path / "in.mp2").read_bytes()
    with pytest.raises(ValueError):
        ostrel.decode_file(tmp_path / "in.mp2", tmp_path / "in.mp2")
    assert wav.read_bytes() == WAVES["plain"]
    assert (tmp_path / "in.mp2").read_bytes() == stream


def test_pipes_are_read_as_files(tmp_path):
    import os
    import threading

    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    data = WAVES["list chunk"]
    writer = threading.Thread(target=lambda: fifo.write_bytes(data))
    writer.start()
    ostrel.encode_file(fifo, tmp_path / "out.mp2")
    writer.join()
    (tmp_path / "in.wav").write_bytes(data)
    ostrel.encode_file(tmp_path / "in.wav", tmp_path / "expected.mp2")
    assert (tmp_path / "out.mp2").read_bytes() == (tmp_path / "expected.mp2").read_bytes()


def test_a_read_failing_inside_the_wave_walk_is_raised_as_it_was():
    def bytes_at(offset, length):
        if offset:
            raise OSError("gone")
        return b"RIFF\x40\0\0\0WAVE"[:length]

    with pytest.raises(OSError, match="gone"):
        ostrel._ostrel.read_wave(bytes_at)
