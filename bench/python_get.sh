#!/usr/bin/env bash
# Measures sorv.get of the Python module against os.getxattr with the value decoded by hand in
# Python, per call, for a number, a text and a time, in the same run (bench/python_get.py), and
# the library's own sorv::get against one lgetxattr in C++ (bench/get_loop.cpp), which is the
# least that sorv.get costs. The file lies on the local disk. Usage: bench/python_get.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
[ -x /usr/bin/python3 ] || missing+=(python3)
[ -e /usr/lib/cmake/pybind11/pybind11Config.cmake ] || missing+=(pybind11-dev)
/usr/bin/python3 -c 'import sysconfig, os, sys; sys.exit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")))' ||
  missing+=(python3-dev)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y "${missing[@]}"
fi
cmake -S . -B build-pybench -DCMAKE_BUILD_TYPE=Release -DSORV_BUILD_TESTS=OFF >/dev/null
cmake --build build-pybench -j "$(nproc)" --target sorv_python >/dev/null
g++ -O2 -std=c++17 -I. -o build-pybench/get_loop bench/get_loop.cpp \
  build-pybench/libsorv_listattr.so -Wl,-rpath,"$PWD/build-pybench"
work=$(mktemp -d "$PWD/build-pybench/file.XXXXXX")
trap 'rm -rf "$work"' EXIT
: >"$work/f"
echo "$(uname -m), $(nproc) cores, Linux $(uname -r | cut -d- -f1), $(/usr/bin/python3 --version)"
PYTHONPATH=build-pybench/python /usr/bin/python3 bench/python_get.py "$work/f" \
  build-pybench/get_loop "${1:-7}"
