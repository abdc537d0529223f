#!/usr/bin/env bash
# Measures `sorv_attr set` of one attribute with 10,000 paths on all cores against one thread
# and against setfattr with as many paths, in the same run, taking turns
# (bench/set_threads_bench.py). The files lie on the local disk, then on a tmpfs (/dev/shm).
# Usage: bench/set_threads_bench.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v setfattr >/dev/null || missing+=(attr)
command -v python3 >/dev/null || missing+=(python3)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y "${missing[@]}"
fi
cmake -S . -B build-attrbench -DCMAKE_BUILD_TYPE=Release -DSORV_BUILD_TESTS=OFF >/dev/null
cmake --build build-attrbench -j "$(nproc)" --target sorv_attr >/dev/null
disk=$(mktemp -d "$PWD/build-attrbench/threads.XXXXXX")
memory=$(mktemp -d /dev/shm/threads.XXXXXX)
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
  python3 bench/set_threads_bench.py build-attrbench/sorv_attr/sorv_attr "$work" "${1:-11}"
done
