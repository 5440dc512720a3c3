"""The extension ari._ari comes from the project's own CMake build (the
ARI_BUILD_PYTHON target), so that it is compiled with the same flags and
linked against the same libraries as the tools. With ARI_BUILD_DIR set to a
configured and built tree, its extension is taken as it is."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

PROJECT = pathlib.Path(__file__).resolve().parent.parent


class CMakeBuildExt(build_ext):
    def build_extension(self, ext):
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve()
        build_dir = os.environ.get("ARI_BUILD_DIR")
        if build_dir:
            build_dir = pathlib.Path(build_dir).resolve()
        else:
            build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
            subprocess.check_call([
                "cmake", "-S", str(PROJECT), "-B", str(build_dir),
                "-DCMAKE_BUILD_TYPE=Release",
                "-DARI_BUILD_PYTHON=ON", "-DARI_BUILD_TESTS=OFF", "-DARI_BUILD_BENCH=OFF",
                "-DARI_BUILD_PROGRAMS=OFF", "-DARI_INSTALL=OFF",
                f"-DPython_EXECUTABLE={sys.executable}",
            ])
            jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
            subprocess.check_call(["cmake", "--build", str(build_dir), "--target", "ari_python", "-j", jobs])
        built = build_dir / "python" / "ari" / target.name
        if not built.is_file():
            sys.exit(f"setup.py: {built} was not built; is ARI_BUILD_PYTHON on in {build_dir}?")
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(ext_modules=[Extension("ari._ari", sources=[])], cmdclass={"build_ext": CMakeBuildExt})
