"""Builds the Python package lagsf for `pip install .` (see pyproject.toml).

The compiled part, lagsf._core, is the CMake target lagsf_python: build_ext
configures the project in a folder of its own (only what the module needs:
no tests, benchmarks or fuzzers) and builds that target, then copies the
extension where setuptools packs it. With LAGSF_CMAKE_BUILD_DIR naming a
configured build folder (build/default, build/py...) it builds the target
there instead, which is quick when that folder already holds it.
"""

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


SETUPTOOLS_BUILD.mkdir(parents=True, exist_ok=True)
setup(
    version=VERSION,
    ext_modules=[Extension("lagsf._core", sources=[])],
    cmdclass={"build_ext": CMakeBuildExt},
    options={"build": {"build_base": str(SETUPTOOLS_BUILD)},
             "egg_info": {"egg_base": str(SETUPTOOLS_BUILD)}},
)
