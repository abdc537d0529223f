#!/usr/bin/env bash
# Measures the user time per file of `sorv_attr list -R -l --threads 1` against the minimal lister
# of the walk (bench/bare_walk.cpp) on a dense tree (bench/attr_tree.py): the part of a listing
# that formatting the values costs. Another build of sorv_attr given as OTHER (such as one of an
# earlier commit) takes its turns as well. Usage: bench/value_text_bench.sh [ROUNDS [FILES [OTHER]]]
set -euo pipefail
cd "$(dirname "$0")/.."
command -v python3 >/dev/null || { apt-get update && apt-get install -y python3; }
cmake -S . -B build-attrbench -DCMAKE_BUILD_TYPE=Release -DSORV_BUILD_TESTS=OFF >/dev/null
cmake --build build-attrbench -j 6 --target sorv_attr >/dev/null
g++ -O2 -std=c++17 -pthread -o build-attrbench/bare_walk bench/bare_walk.cpp
work=$(mktemp -d "$PWD/build-attrbench/tree.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 bench/attr_tree.py "$work/dense" "${2:-30000}"
python3 bench/value_text_bench.py build-attrbench/sorv_attr/sorv_attr build-attrbench/bare_walk \
  "$work/dense" "${1:-9}" ${3:+"$3"}
