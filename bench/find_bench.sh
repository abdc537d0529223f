#!/usr/bin/env bash
# Measures `sorv_attr find` on a dense tree (200,000 files, half with 10 attributes,
# bench/find_tree.py) and a sparse one (200,000 files, one in 100 with one attribute,
# bench/sparse_tree.py) against `list -R -l`, `list -R --json -l | jq`, `getfattr -R -d -m - |
# grep` and a minimal program of the same calls (bench/bare_find.cpp, and on every core
# bench/bare_find_threads.cpp), with one thread and with every core, and counts its system calls
# per entry. Usage: bench/find_bench.sh [ROUNDS] [FILES]
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v getfattr >/dev/null || missing+=(attr)
command -v python3 >/dev/null || missing+=(python3)
command -v jq >/dev/null || missing+=(jq)
command -v strace >/dev/null || missing+=(strace)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y "${missing[@]}"
fi
files=${2:-200000}
cmake -S . -B build-attrbench -DCMAKE_BUILD_TYPE=Release -DSORV_BUILD_TESTS=OFF >/dev/null
cmake --build build-attrbench -j "$(nproc)" --target sorv_attr >/dev/null
g++ -O2 -std=c++17 -o build-attrbench/bare_find bench/bare_find.cpp
g++ -O2 -std=c++17 -pthread -o build-attrbench/bare_find_threads bench/bare_find_threads.cpp
# The trees go on the local disk, not on a tmpfs.
work=$(mktemp -d "$PWD/build-attrbench/tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 bench/find_tree.py "$work/dense" "$files"
python3 bench/find_tree.py "$work/small" $((files / 10))
python3 bench/sparse_tree.py "$work/sparse" 50 $((files / 100)) $((files / 2))
echo "$(uname -m), $(nproc) cores, Linux $(uname -r | cut -d- -f1), $(jq --version)"
python3 bench/find_bench.py build-attrbench/sorv_attr/sorv_attr build-attrbench/bare_find \
  build-attrbench/bare_find_threads \
  "$work/dense" "$work/small" "$work/sparse" "${1:-5}"
