"""The package built against an installed library instead of the tree's."""

import os
import shutil
import subprocess
import sys
import zipfile

from conftest import BUILD, CLONE, require

CHECK = """
import numpy as np, ostrel, ostrel._ostrel as core
print(core.__file__)
print(ostrel.decode(ostrel.encode(np.zeros((5000, 2), np.int16), 44100))[0].shape)
"""


def test_the_package_links_an_installed_library(tmp_path):
    require(shutil.which("pkg-config") and shutil.which("cmake"), "pkg-config and cmake")
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix], check=True,
                   capture_output=True)
    pc = next(prefix.rglob("ostrel.pc"))
    env = dict(os.environ, OSTREL_LIBRARY="system", PKG_CONFIG_PATH=str(pc.parent))
    subprocess.run([sys.executable, "-m", "pip", "wheel", "-q", "--no-build-isolation",
                    "--no-index", "--no-deps", "-w", tmp_path / "wheel", CLONE / "python"],
                   check=True, env=env, capture_output=True)
    with zipfile.ZipFile(next((tmp_path / "wheel").glob("ostrel-*.whl"))) as wheel:
        wheel.extractall(tmp_path / "site")
    site = dict(os.environ, PYTHONPATH=str(tmp_path / "site"))
    done = subprocess.run([sys.executable, "-c", CHECK], cwd=tmp_path, check=True, text=True,
                          capture_output=True, env=site)
    extension, shape = done.stdout.splitlines()
    assert extension.startswith(str(tmp_path / "site")) and shape == "(5760, 2)"
    linked = subprocess.run(["ldd", extension], check=True, text=True, capture_output=True).stdout
    assert str(pc.parent.parent / "libostrel.so.1") in linked
