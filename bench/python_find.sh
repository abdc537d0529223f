#!/usr/bin/env bash
# Measures sorv.find of the Python module against `sorv_attr find` on the same query and tree
# (the dense tree of bench/find_tree.py on the local disk), on one thread and on every core,
# taking turns in the same run, once both are shown to give the same paths in the same order
# (bench/python_find.py). Usage: bench/python_find.sh [ROUNDS] [FILES]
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
files=${2:-200000}
cmake -S . -B build-pybench -DCMAKE_BUILD_TYPE=Release -DSORV_BUILD_TESTS=OFF >/dev/null
cmake --build build-pybench -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target sorv_python sorv_attr \
  >/dev/null
# The tree goes on the local disk, not on a tmpfs.
work=$(mktemp -d "$PWD/build-pybench/tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 bench/find_tree.py "$work/dense" "$files"
echo "$(uname -m), $(nproc) cores, Linux $(uname -r | cut -d- -f1), $(/usr/bin/python3 --version)"
PYTHONPATH=build-pybench/python /usr/bin/python3 bench/python_find.py \
  build-pybench/sorv_attr/sorv_attr "$work/dense" "${1:-5}"
