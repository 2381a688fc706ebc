"""The exceptions of the package; the extension raises them with the library's codes."""


class Error(Exception):
    """A failure that libostrel reported, or a file the package cannot read.

    ``code`` is the library's code (one of the ``ERROR_*`` constants, all negative), or None
    when the failure is the package's own (an input file that is not a WAVE file, a stream
    without any frame).
    """

    def __init__(self, message, code=None):
        super().__init__(message)
        self.code = code


class SettingsError(Error, ValueError):
    """Settings the library refuses: a layer, mode, rate or bitrate it does not encode."""
