#!/usr/bin/env bash
# Measures `sorv_attr set`, `get` and `rm` of one attribute with 10,000 paths against setfattr
# and getfattr with as many paths and against a minimal program of the same system calls
# (bench/single_attr_loop.cpp), in the same run, taking turns, with the system calls per path of
# each (bench/single_attr_bench.py); OTHER, another build's sorv_attr, takes its turns too. The
# files lie on the local disk, then on a tmpfs (/dev/shm).
# Usage: bench/single_attr_bench.sh [ROUNDS [OTHER]]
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
g++ -O2 -std=c++17 -o build-attrbench/single_attr_loop bench/single_attr_loop.cpp
disk=$(mktemp -d "$PWD/build-attrbench/single.XXXXXX")
memory=$(mktemp -d /dev/shm/single.XXXXXX)
trap 'rm -rf "$disk" "$memory"' EXIT
echo "$(uname -m), $(nproc) cores, Linux $(uname -r | cut -d- -f1), $(setfattr --version)"
for work in "$disk" "$memory"; do
  # 10 directories of 1,000 empty files each.
  for d in $(seq -w 0 9); do
    mkdir -p "$work/files/d$d"
    (cd "$work/files/d$d" && seq -f "f%04g" 0 999 | xargs touch)
  done
  echo
  echo "$(stat -f -c %T "$work"):"
  python3 bench/single_attr_bench.py build-attrbench/sorv_attr/sorv_attr \
    build-attrbench/single_attr_loop "$work" "${1:-11}" ${2:+"$2"}
done
