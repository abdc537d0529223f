#!/usr/bin/env bash
# Measures sorv_attr taking 100,000 paths from a list against the same paths as operands, in one
# run and through xargs -0, on a tree of 100,000 files with 9 attributes each.
# Usage: bench/files_from_bench.sh [ROUNDS]; JOBS sets the build's jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v python3 >/dev/null || missing+=(python3)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y "${missing[@]}"
fi
cmake -S . -B build-attrbench -DCMAKE_BUILD_TYPE=Release -DSORV_BUILD_TESTS=OFF >/dev/null
cmake --build build-attrbench -j "${JOBS:-$(nproc)}" --target sorv_attr >/dev/null
# The tree goes on the local disk, not on a tmpfs.
work=$(mktemp -d "$PWD/build-attrbench/tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 bench/attr_tree.py "$work/big" 100000
echo "$(uname -m), $(nproc) cores, Linux $(uname -r | cut -d- -f1)"
python3 bench/files_from_bench.py build-attrbench/sorv_attr/sorv_attr "$work/big" "${1:-5}"
