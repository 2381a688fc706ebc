"""The extension ostrel._ostrel, built on libostrel.

The library comes from the clone's build tree when there is one (``make`` in the clone; another
tree with OSTREL_BUILD_DIR), linked in statically so that the package does not depend on the
tree staying; otherwise, or with OSTREL_LIBRARY=system, from the installed library that
pkg-config finds (the libostrel-dev package, or ``make install``).
"""

import os
import re
import shlex
import subprocess
from pathlib import Path

from setuptools import Extension, setup

HERE = Path(__file__).resolve().parent
CLONE = HERE.parent
SOURCES = sorted(str(p.relative_to(HERE)) for p in (HERE / "ext").glob("*.cpp"))
FLAGS = ["-std=c++20", "-fvisibility=hidden", "-Wall", "-Wextra"]
if os.environ.get("OSTREL_WERROR"):
    FLAGS.append("-Werror")


def version():
    """The library's version, which the package shares, from the clone's header."""
    header = (CLONE / "include" / "ostrel" / "common.h").read_text()
    parts = [re.search(rf"#define OSTREL_VERSION_{p} (\d+)", header)[1]
             for p in ("MAJOR", "MINOR", "PATCH")]
    return ".".join(parts)


def tree_library():
    """Compile and link arguments for the clone's build tree, or None without one."""
    build = Path(os.environ.get("OSTREL_BUILD_DIR", CLONE / "build")).resolve()
    archives = [p for p in (build / "api" / "libostrel.a", build / "libostrel.a") if p.is_file()]
    headers = CLONE / "include"
    if not archives or not (headers / "ostrel" / "encoder.h").is_file():
        if "OSTREL_BUILD_DIR" in os.environ:
            raise SystemExit(f"OSTREL_BUILD_DIR: no libostrel.a in {build}")
        return None
    depends = [str(archives[0])] + [str(p) for p in sorted((headers / "ostrel").glob("*.h"))]
    # Objects go into the tree, beside the library they are linked with.
    options = {"build": {"build_base": str(build / "python-build")}}
    return options, dict(include_dirs=[str(headers)], extra_objects=[str(archives[0])],
                         libraries=["m"], depends=depends)


def system_library():
    """Compile and link arguments from pkg-config's ostrel."""
    def pkg_config(*args):
        try:
            return subprocess.run(["pkg-config", *args, "ostrel"], check=True, text=True,
                                  capture_output=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            raise SystemExit("libostrel not found: run make in the clone, or install "
                             "libostrel-dev (pkg-config ostrel)") from None

    libdir = pkg_config("--variable=libdir")
    # A library outside the loader's own directories is found through the extension's path.
    rpath = [] if libdir.startswith(("/usr/lib", "/lib")) else [f"-Wl,-rpath,{libdir}"]
    # Built afresh every time: nothing tells objects made for another library from these.
    options = {"build_ext": {"force": True}}
    return options, dict(extra_compile_args=shlex.split(pkg_config("--cflags")),
                         extra_link_args=shlex.split(pkg_config("--libs")) + rpath)


tree = tree_library() if os.environ.get("OSTREL_LIBRARY") != "system" else None
options, library = tree or system_library()
library["extra_compile_args"] = FLAGS + library.get("extra_compile_args", [])
try:  # pybind11's headers: Debian's pybind11-dev puts them into /usr/include
    import pybind11

    library.setdefault("include_dirs", []).append(pybind11.get_include())
except ImportError:
    pass
library["depends"] = library.get("depends", []) + [str(p.relative_to(HERE))
                                                   for p in (HERE / "ext").glob("*.h")]

setup(version=version(), packages=["ostrel"], package_data={"ostrel": ["py.typed", "*.pyi"]},
      options=options,
      ext_modules=[Extension("ostrel._ostrel", SOURCES, language="c++", **library)])
