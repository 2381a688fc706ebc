"""A batch's file list turned into jobs: output names chosen and kept inside out_dir."""

import os

from ._batch_task import SKIPPED, Job, Result, failed, refuse_output

SETTINGS = {
    "encode": {"raw", "rate", "channels", "layer", "bitrate", "mode", "psymodel", "crc",
               "emphasis", "copyright", "original", "threads", "dab", "pad"},
    "decode": {"raw", "half_rate", "threads", "dab"},
}


def output_suffix(kind, settings):
    """The programs' names: ostrel writes .mp2 (Layer I: .mpa), palvo .wav (raw: .raw)."""
    if kind == "encode":
        return ".mpa" if settings.get("layer") == 1 else ".mp2"
    return ".raw" if settings.get("raw") else ".wav"


def check_settings(kind, settings):
    unknown = sorted(set(settings) - SETTINGS[kind])
    if unknown:
        raise TypeError(f"{kind}_files got unknown settings: {', '.join(unknown)}")


def inside(out_dir, name):
    """out_dir joined with the relative name, or None for a name that would leave out_dir."""
    relative = os.path.normpath(name)
    if os.path.isabs(relative) or relative in (".", "..") or relative.startswith(".." + os.sep):
        return None
    return os.path.join(out_dir, relative)


def plan(kind, inputs, out_dir, settings, overwrite):
    """One Job per input, in order, or a Result where there is nothing to do: a skipped one for
    an output that exists (unless overwrite), a failed one for an output name that leaves
    out_dir, that an earlier input already writes, or that names a folder or the input.

    A bare input path writes its name with the programs' suffix into out_dir (its folder
    dropped), or beside itself without out_dir; an (input, output) pair writes output, relative
    to out_dir when one is given."""
    if isinstance(inputs, (str, bytes, os.PathLike)):
        inputs = [inputs]
    out_dir = None if out_dir is None else os.fsdecode(out_dir)
    suffix = output_suffix(kind, settings)
    planned = []
    writers = {}
    for item in inputs:
        if isinstance(item, (tuple, list)):
            source, target = map(os.fsdecode, item)
            output = target if out_dir is None else inside(out_dir, target)
        else:
            source = os.fsdecode(item)
            stem = os.path.splitext(os.path.basename(source))[0]
            output = os.path.join(os.path.dirname(source) if out_dir is None else out_dir,
                                  stem + suffix)
            target = output
        job = Job(kind, source, output or target, settings, overwrite)
        if output is None:
            planned.append(failed(job, f"the output name '{target}' leaves '{out_dir}'"))
            continue
        key = os.path.abspath(output)
        if key in writers:
            planned.append(failed(job, f"'{output}' is already the output of '{writers[key]}'"))
            continue
        writers[key] = source
        refused = refuse_output(job)
        if refused:
            planned.append(refused)
        elif os.path.lexists(output) and not overwrite:
            planned.append(Result(source, output, SKIPPED, os.lstat(output).st_size))
        else:
            planned.append(job)
    return planned
