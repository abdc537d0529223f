#!/usr/bin/env bash
# Measures `sorv_attr list -R -l` with one thread, with every core and with two against
# `getfattr -R -d -m -` and against a minimal lister of the walk (bench/bare_walk.cpp) on a dense
# tree (100,000 files with 9 attributes of random values each, bench/attr_tree.py) and a sparse one
# (300,000 files, one in 100 with one attribute, bench/sparse_tree.py), and its peak memory at
# 10,000 and 100,000 dense files. Usage: bench/attr_bench.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v getfattr >/dev/null || missing+=(attr)
command -v python3 >/dev/null || missing+=(python3)
command -v taskset >/dev/null || missing+=(util-linux)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y "${missing[@]}"
fi
cmake -S . -B build-attrbench -DCMAKE_BUILD_TYPE=Release -DSORV_BUILD_TESTS=OFF >/dev/null
cmake --build build-attrbench -j "$(nproc)" --target sorv_attr >/dev/null
g++ -O2 -std=c++17 -pthread -o build-attrbench/bare_walk bench/bare_walk.cpp
# The trees go on the local disk, not on a tmpfs.
work=$(mktemp -d "$PWD/build-attrbench/tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 bench/attr_tree.py "$work/dense" 100000
python3 bench/attr_tree.py "$work/small" 10000
python3 bench/sparse_tree.py "$work/sparse"
echo "$(uname -m), $(nproc) cores, Linux $(uname -r | cut -d- -f1), $(getfattr --version)"
python3 bench/attr_bench.py build-attrbench/sorv_attr/sorv_attr build-attrbench/bare_walk \
  "$work/dense" "$work/small" "$work/sparse" "${1:-7}"
