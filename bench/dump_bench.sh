#!/usr/bin/env bash
# Measures `sorv_attr dump -R` against `getfattr -R -d -m - -e hex` on a tree of 100,000 files
# with 9 attributes of random values each, with one thread and with every core, after checking
# that both write the same dump. Usage: bench/dump_bench.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v getfattr >/dev/null || missing+=(attr)
command -v python3 >/dev/null || missing+=(python3)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y "${missing[@]}"
fi
cmake -S . -B build-attrbench -DCMAKE_BUILD_TYPE=Release -DSORV_BUILD_TESTS=OFF >/dev/null
cmake --build build-attrbench -j "$(nproc)" --target sorv_attr >/dev/null
# The tree goes on the local disk, not on a tmpfs.
work=$(mktemp -d "$PWD/build-attrbench/tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 bench/attr_tree.py "$work/big" 100000
echo "$(uname -m), $(nproc) cores, Linux $(uname -r | cut -d- -f1), $(getfattr --version)"
python3 bench/dump_bench.py build-attrbench/sorv_attr/sorv_attr "$work/big" "${1:-5}"
