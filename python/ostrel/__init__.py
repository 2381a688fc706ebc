"""MPEG audio Layer I and II encoding and decoding of NumPy arrays: MPEG-1 (ISO/IEC 11172-3)
and the low sampling rates of MPEG-2 (ISO/IEC 13818-3).

The codec is libostrel, the library of the ``ostrel`` encoder and the ``palvo`` decoder: the
bytes and samples are the programs', bit for bit. Samples are int16 arrays of shape
(n, channels); rates are in Hz, bitrates in kbit/s. Coding runs without the GIL, so threads
encode and decode in parallel; one Encoder or Decoder is used by one thread at a time (calls
from several wait for each other).
"""

from importlib import metadata

from . import _ostrel
from ._decode import Decoder, Frame, StreamInfo, decode, info
from ._encode import EMPHASES, MODES, Encoder, encode
from ._errors import Error, SettingsError
from ._files import decode_file, encode_file

__version__ = metadata.version(__name__)
library_version = _ostrel.library_version

ERROR_INVALID_ARGUMENT = _ostrel.ERROR_INVALID_ARGUMENT
ERROR_SAMPLE_RATE = _ostrel.ERROR_SAMPLE_RATE
ERROR_BITRATE = _ostrel.ERROR_BITRATE
ERROR_BUFFER_TOO_SMALL = _ostrel.ERROR_BUFFER_TOO_SMALL
ERROR_FINISHED = _ostrel.ERROR_FINISHED
ERROR_OUT_OF_MEMORY = _ostrel.ERROR_OUT_OF_MEMORY
ERROR_RESOURCE = _ostrel.ERROR_RESOURCE

__all__ = [
    "Decoder", "EMPHASES", "Encoder", "Error", "Frame", "MODES", "SettingsError", "StreamInfo",
    "decode", "info",
    "decode_file", "encode", "encode_file", "library_version", "ERROR_INVALID_ARGUMENT",
    "ERROR_SAMPLE_RATE", "ERROR_BITRATE", "ERROR_BUFFER_TOO_SMALL", "ERROR_FINISHED",
    "ERROR_OUT_OF_MEMORY", "ERROR_RESOURCE",
]
