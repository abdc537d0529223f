#!/usr/bin/env bash
# Measures `sorv_attr list -R -l` against `getfattr -R -d -m -` on a tree of 100,000 files with
# 9 attributes of random values each, with one thread and with every core, and its peak memory
# at 10,000 and 100,000 files. Usage: bench/attr_bench.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v getfattr >/dev/null || missing+=(attr)
command -v python3 >/dev/null || missing+=(python3)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y "${missing[@]}"
fi
cmake -S . -B build-attrbench -DCMAKE_BUILD_TYPE=Release -DSORV_BUILD_TESTS=OFF >/dev/null
cmake --build build-attrbench -j "$(nproc)" --target sorv_attr >/dev/null
# The trees go on the local disk, not on a tmpfs.
work=$(mktemp -d "$PWD/build-attrbench/tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 bench/attr_tree.py "$work/big" 100000
python3 bench/attr_tree.py "$work/small" 10000
echo "$(uname -m), $(nproc) cores, Linux $(uname -r | cut -d- -f1), $(getfattr --version)"
python3 bench/attr_bench.py build-attrbench/sorv_attr/sorv_attr "$work/big" "$work/small" "${1:-5}"
