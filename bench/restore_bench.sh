#!/usr/bin/env bash
# Measures `sorv_attr restore` against `setfattr --restore` and against a minimal program of the
# same system calls (bench/restore_loop.cpp) with the dump of a tree of 100,000 files with 9
# attributes each (bench/attr_tree.py), in the same run, taking turns, on one thread, and
# sorv_attr on all cores too (bench/restore_bench.py), with the load average of the machine; OTHER, another build's sorv_attr, takes its turns too. The tree lies
# on the local disk, then on a tmpfs (/dev/shm).
# Usage: bench/restore_bench.sh [ROUNDS [FILES [OTHER]]]
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v setfattr >/dev/null || missing+=(attr)
command -v python3 >/dev/null || missing+=(python3)
command -v strace >/dev/null || missing+=(strace)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y "${missing[@]}"
fi
cmake -S . -B build-attrbench -DCMAKE_BUILD_TYPE=Release -DSORV_BUILD_TESTS=OFF >/dev/null
cmake --build build-attrbench -j "$(nproc)" --target sorv_attr >/dev/null
g++ -O2 -std=c++17 -o build-attrbench/restore_loop bench/restore_loop.cpp
disk=$(mktemp -d "$PWD/build-attrbench/restore.XXXXXX")
memory=$(mktemp -d /dev/shm/restore.XXXXXX)
trap 'rm -rf "$disk" "$memory"' EXIT
echo "$(uname -m), $(nproc) cores, Linux $(uname -r | cut -d- -f1), $(setfattr --version)"
for work in "$disk" "$memory"; do
  python3 bench/attr_tree.py "$work" "${2:-100000}"
  echo
  echo "$(stat -f -c %T "$work"):"
  python3 bench/restore_bench.py build-attrbench/sorv_attr/sorv_attr \
    build-attrbench/restore_loop "$work" "${1:-5}" ${3:+"$3"}
  rm -rf "${work:?}"/*
done
