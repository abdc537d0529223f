#!/usr/bin/env bash
# Measures sorv_listattr with 100,000 paths on every core against as many independent sorv_listattr
# processes of one thread each on slices of the same paths, started at once, and against
# `sorv_attr list` given the same paths, the programs taking turns; and counts the futex calls of
# the threads. Usage: bench/paths_bench.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v python3 >/dev/null || missing+=(python3)
command -v strace >/dev/null || missing+=(strace)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y "${missing[@]}"
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSORV_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target sorv_listattr sorv_attr >/dev/null
# The tree goes on the local disk, not on a tmpfs.
work=$(mktemp -d "$PWD/build-bench/tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 bench/make_tree.py "$work" 100000 8
echo "$(uname -m), $(nproc) cores, Linux $(uname -r | cut -d- -f1)"
python3 bench/paths_bench.py "$work" build-bench/sorv_listattr/sorv_listattr \
  build-bench/sorv_attr/sorv_attr "${1:-7}"
