"""Builds the Python package lagsf for `pip install .` (see pyproject.toml).

The compiled part, lagsf._core, is the CMake target lagsf_python: build_ext
configures the project in a folder of its own (only what the module needs:
no tests, benchmarks or fuzzers) and builds that target, then copies the
extension where setuptools packs it. With LAGSF_CMAKE_BUILD_DIR naming a
configured build folder (build/default, build/py...) it builds the target
there instead, which is quick when that folder already holds it.
"""

import importlib.util
import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
VERSION = re.search(r"project\(lagsf VERSION ([0-9.]+)",
                    (ROOT / "CMakeLists.txt").read_text()).group(1)
# setuptools' own build folders, beside the CMake presets' (build/ is ignored by git).
SETUPTOOLS_BUILD = ROOT / "build" / "setuptools"


class CMakeBuildExt(build_ext):
    """build_ext that takes lagsf._core from the project's CMake build."""

    def build_extension(self, ext):
        build_dir = os.environ.get("LAGSF_CMAKE_BUILD_DIR")
        if build_dir:
            build_dir = pathlib.Path(build_dir).resolve()
        else:
            build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
            subprocess.run(
                ["cmake", "-S", str(ROOT), "-B", str(build_dir), "-DCMAKE_BUILD_TYPE=Release",
                 "-DLAGSF_BUILD_TESTS=OFF", "-DLAGSF_BUILD_BENCH=OFF", "-DLAGSF_BUILD_FUZZ=OFF",
                 "-DLAGSF_BUILD_PYTHON=ON", f"-DPython3_EXECUTABLE={sys.executable}"],
                check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "lagsf_python",
                        "-j", jobs], check=True)
        # The extension of this interpreter's ABI (a build folder made for
        # another Python holds another name).
        name = "_core" + sysconfig.get_config_var("EXT_SUFFIX")
        built = build_dir / "python" / "lagsf" / name
        if not built.is_file():
            raise RuntimeError(f"{built} was not built: the CMake build in {build_dir} is for "
                               f"another Python than {sys.executable}")
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)




def has_bdist_wheel():
    """Whether setuptools can make a wheel here: its own bdist_wheel (from
    setuptools 70.1) or the wheel package's."""
    for name in ("setuptools.command.bdist_wheel", "wheel.bdist_wheel"):
        try:
            if importlib.util.find_spec(name) is not None:
                return True
        except ModuleNotFoundError:
            pass
    return False


# pip --no-build-isolation builds with the environment's own packages. A
# virtual environment made by a python3 other than Debian's (a pyenv one
# first on PATH) sees neither python3-wheel nor Debian's numpy, and
# setuptools would stop with "invalid command 'bdist_wheel'", which says
# nothing of the cause.
if {"bdist_wheel", "dist_info"} & set(sys.argv[1:]) and not has_bdist_wheel():
    sys.exit(f"lagsf: {sys.executable} cannot build a wheel: it has no 'wheel' package, and "
             "pip --no-build-isolation builds with the environment's own packages. Make the "
             "environment with Debian's Python, which sees python3-wheel and python3-numpy:\n"
             "  /usr/bin/python3 -m venv --system-site-packages env\n"
             "  env/bin/pip install --no-index --no-build-isolation .\n"
             "(a python3 first on PATH, such as pyenv's, lacks them)")

SETUPTOOLS_BUILD.mkdir(parents=True, exist_ok=True)
setup(
    version=VERSION,
    ext_modules=[Extension("lagsf._core", sources=[])],
    cmdclass={"build_ext": CMakeBuildExt},
    options={"build": {"build_base": str(SETUPTOOLS_BUILD)},
             "egg_info": {"egg_base": str(SETUPTOOLS_BUILD)}},
)
