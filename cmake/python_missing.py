"""Prints the Debian packages that building and installing the Python package needs and that
this interpreter lacks, space-separated (nothing when none is missing)."""

import importlib.util
import os
import sysconfig

NEEDED = [
    ("python3-dev", lambda: os.path.exists(os.path.join(sysconfig.get_paths()["include"],
                                                        "Python.h"))),
    ("python3-venv", lambda: importlib.util.find_spec("ensurepip") is not None),
    ("python3-pip", lambda: importlib.util.find_spec("pip") is not None),
    ("python3-setuptools", lambda: importlib.util.find_spec("setuptools") is not None),
    ("python3-wheel", lambda: importlib.util.find_spec("wheel") is not None),
    ("pybind11-dev", lambda: os.path.exists("/usr/include/pybind11/pybind11.h")),
    ("python3-numpy", lambda: importlib.util.find_spec("numpy") is not None),
]

print(" ".join(package for package, present in NEEDED if not present()))
