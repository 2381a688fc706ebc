"""python3 -m ostrel.batch: the batch functions from the command line."""

import argparse
import glob
import os
import sys

from ._batch_plan import output_suffix
from ._batch_task import DONE, FAILED, SKIPPED

# The files a folder contributes, by suffix (any case).
FOLDER_SUFFIXES = {
    "encode": (".wav", ".wave", ".rf64", ".bw64"),
    "encode raw": (".raw", ".pcm"),
    "decode": (".mp1", ".mp2", ".mpa"),
}


def _boolean(parser, name, what):
    parser.add_argument(f"--{name}", action="store_true", default=None, help=what)


def _parser():
    parser = argparse.ArgumentParser(
        prog="python3 -m ostrel.batch",
        description="Encode or decode many files, on this machine's processors or on a Dask "
                    "cluster, with the bytes ostrel and palvo write.")
    commands = parser.add_subparsers(dest="kind", required=True, metavar="encode|decode")
    encode = commands.add_parser("encode", help="WAVE files to Layer I/II streams")
    decode = commands.add_parser("decode", help="Layer I/II streams to WAVE files")
    for sub in (encode, decode):
        sub.add_argument("source", metavar="DIR_OR_GLOB",
                         help="a folder (its files of the usual suffixes, with its subfolders) "
                              "or a glob pattern (quoted; ** for subfolders)")
        sub.add_argument("out_dir", metavar="OUT_DIR",
                         help="where the outputs go, in the inputs' subfolders")
        sub.add_argument("--scheduler", metavar="ADDRESS",
                         help="a Dask scheduler, e.g. tcp://127.0.0.1:8786 (default: local "
                              "processes)")
        sub.add_argument("--workers", type=int, metavar="N",
                         help="local processes (default: one per processor)")
        sub.add_argument("--overwrite", action="store_true", help="replace existing outputs")
        sub.add_argument("--retries", type=int, default=2, metavar="N",
                         help="reruns of a task that raised or whose worker died (default 2)")
        sub.add_argument("--timeout", type=float, metavar="SECONDS",
                         help="give up on files not finished by then")
        sub.add_argument("--progress", action=argparse.BooleanOptionalAction,
                         help="a progress bar on standard error (default: when a terminal)")
        sub.add_argument("--threads", type=int, metavar="N",
                         help="coder threads per file (default 1)")
        _boolean(sub, "raw", "headerless 16-bit little-endian samples")
    encode.add_argument("--layer", type=int, choices=(1, 2))
    encode.add_argument("--bitrate", type=int, metavar="KBPS")
    encode.add_argument("--mode", help="stereo, joint_stereo, dual_channel or mono (or "
                        "joint-stereo, dual-channel, single-channel)")
    encode.add_argument("--psymodel", type=int, choices=(1, 2))
    encode.add_argument("--emphasis", help="none, 50/15 or ccitt_j17")
    encode.add_argument("--rate", type=int, metavar="HZ", help="with --raw (default 44100)")
    encode.add_argument("--channels", type=int, choices=(1, 2), help="with --raw")
    _boolean(encode, "crc", "a CRC word in every frame")
    _boolean(encode, "copyright", "set the copyright bit")
    _boolean(encode, "original", "set the original bit")
    _boolean(decode, "half_rate", "decode at half the sampling rate")
    return parser


SETTINGS = ("raw", "threads", "layer", "bitrate", "mode", "psymodel", "emphasis", "rate",
            "channels", "crc", "copyright", "original", "half_rate")


def _glob_base(pattern):
    """The leading folders of a pattern that hold no wildcard: the outputs keep what follows."""
    parts = []
    for part in pattern.split(os.sep):
        if glob.has_magic(part):
            return os.sep.join(parts) if parts else "."
        parts.append(part)
    return os.path.dirname(pattern) or "."


def find_inputs(source, suffixes):
    """(input, output name relative to OUT_DIR) for a folder's files or a pattern's matches,
    sorted; the output name has the input's subfolders."""
    if os.path.isdir(source):
        found = []
        for folder, subfolders, files in os.walk(source):
            subfolders.sort()
            found += [os.path.join(folder, f) for f in sorted(files)
                      if f.lower().endswith(suffixes) and not f.startswith(".")]
        base = source
    else:
        found = sorted(p for p in glob.glob(source, recursive=True) if os.path.isfile(p))
        base = _glob_base(source)
    return [(path, os.path.relpath(path, base)) for path in found]


def _line(result):
    fields = [result.status, str(result.bytes), result.sha256 or "", result.input, result.output,
              result.error or ""]
    return "\t".join(fields)


def main(argv=None):
    args = _parser().parse_args(argv)
    settings = {name: getattr(args, name) for name in SETTINGS
                if getattr(args, name, None) is not None}
    kind = args.kind
    suffix = output_suffix(kind, settings)
    found = find_inputs(args.source,
                        FOLDER_SUFFIXES["encode raw" if kind == "encode" and args.raw else kind])
    if not found:
        print(f"ostrel.batch: no input files in '{args.source}'", file=sys.stderr)
        return 1
    pairs = [(path, os.path.splitext(name)[0] + suffix) for path, name in found]
    progress = sys.stderr.isatty() if args.progress is None else args.progress

    from . import batch

    client = None
    if args.scheduler:
        try:
            import distributed

            client = distributed.Client(args.scheduler, timeout=args.timeout or "30s")
        except ImportError:
            print("ostrel.batch: --scheduler needs Dask's distributed (python3-distributed)",
                  file=sys.stderr)
            return 1
        except OSError as failure:
            print(f"ostrel.batch: no scheduler at '{args.scheduler}': {failure}", file=sys.stderr)
            return 1
    write = print
    if progress:
        tqdm = batch._tqdm()
        write = tqdm.write if tqdm else print
    counts = {}
    try:
        coder = batch.encode_files if kind == "encode" else batch.decode_files
        for result in coder(pairs, args.out_dir, client=client, retries=args.retries,
                            overwrite=args.overwrite, workers=args.workers, progress=progress,
                            as_completed=True, timeout=args.timeout, **settings):
            write(_line(result))
            counts[result.status] = counts.get(result.status, 0) + 1
    finally:
        if client is not None:
            client.close()
    summary = ", ".join(f"{counts[status]} {status}" for status in (DONE, SKIPPED, FAILED)
                        if status in counts)
    print(f"{len(pairs)} files: {summary}", file=sys.stderr)
    return 1 if counts.get(FAILED) else 0
