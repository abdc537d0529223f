#!/usr/bin/env bash
# Measures the index of attributes on a tree of a million files with ten attributes each
# (bench/index_tree.py), made once and kept: the build on every core, its size per file with
# the attributes and without, selective queries for their first 100 paths, the example query
# counted, the planner's choice against each way in on six queries, and updates of the tree
# unchanged on one thread and with 1% of its files changed on one thread and on every core,
# against a minimal program of an update's statx calls. Usage: bench/index_bench.sh [FILES]
# TREE (default /dev/shm/sorv_index_bench, a tmpfs, which holds values of the kernel's largest
# size) and DB (default build-indexbench/bench.db, on the local disk) say where they go.
set -euo pipefail
cd "$(dirname "$0")/.."
missing=()
command -v python3 >/dev/null || missing+=(python3)
command -v setfattr >/dev/null || missing+=(attr)
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update
  apt-get install -y "${missing[@]}"
fi
build=build-indexbench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSORV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target sorv_attr >/dev/null
g++ -O2 -std=c++17 -I. -o "$build/index_query_bench" bench/index_query_bench.cpp \
  "$build/index/libindex.a" "$build/query/libquery.a" "$build/linux/libsorv_listattr_linux.a" \
  "$build/codec/libsorv_listattr_codec.a" "$build/platform/libsorv_listattr_platform.a" -lsqlite3 -pthread
g++ -O2 -std=c++17 -o "$build/statx_walk" bench/statx_walk.cpp
files=${1:-1000000}
tree=${TREE:-/dev/shm/sorv_index_bench}
db=${DB:-$PWD/$build/bench.db}
echo "$(uname -m), $(nproc) cores, Linux $(uname -r | cut -d- -f1), SQLite $(sqlite3 --version 2>/dev/null | cut -d' ' -f1)"
python3 bench/index_bench.py "$build/sorv_attr/sorv_attr" "$build/index_query_bench" \
  "$build/statx_walk" "$tree" "$db" "$files"
