#!/usr/bin/env bash
# Measures sorv_listattr on a tree of files 8 directories deep with random values: its time against
# getfattr and against a minimal lister that makes the same system calls and prints the same
# bytes, system calls per file, peak memory at 1,000, 10,000 and 100,000 paths, and the cost of
# ten times the attributes. Usage: bench/bench.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v strace >/dev/null || missing+=(strace)
[ -x /usr/bin/time ] || missing+=(time)
command -v python3 >/dev/null || missing+=(python3)
command -v getfattr >/dev/null || missing+=(attr)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y "${missing[@]}"
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSORV_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" >/dev/null
g++ -O2 -std=c++17 -pthread -o build-bench/bare_loop bench/bare_loop.cpp
# The tree goes on the local disk, not on a tmpfs.
work=$(mktemp -d "$PWD/build-bench/tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 bench/bench.py "$work" build-bench/sorv_listattr/sorv_listattr build-bench/bare_loop "${1:-7}"
