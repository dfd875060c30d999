#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Start-up time, process start to first window painted: velmora against a bare Qt Widgets
# program that shows an empty window. Both are built with a hook that ends them at that paint.
#
#   bench/app/startup.sh [build-dir] [runs]     (default build/release, 40 runs each)
#
# Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise (for example xcb with
# DISPLAY set). Run from the repository's root, so the window finds its icon as users get it.
set -euo pipefail
build=${1:-build/release}
runs=${2:-40}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
velmora=$build/bench/app/velmora_shown
bare=$build/bench/app/bare_window_shown
for program in "$velmora" "$bare"; do
    [ -x "$program" ] || { echo "missing $program: build the bench targets first" >&2; exit 1; }
done

# Wall time of one run in microseconds.
run_once() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Warm the caches, then alternate so that drift hits both alike.
run_once "$velmora" >/dev/null
run_once "$bare" >/dev/null
v=() b=() l=()
for ((i = 0; i < runs; ++i)); do
    v+=("$(run_once "$velmora")")
    b+=("$(run_once "$bare")")
    l+=("$(run_once "$bare" --label)")
done
vm=$(printf '%s\n' "${v[@]}" | median)
bm=$(printf '%s\n' "${b[@]}" | median)
lm=$(printf '%s\n' "${l[@]}" | median)
awk -v vm="$vm" -v bm="$bm" -v lm="$lm" -v runs="$runs" -v platform="$QT_QPA_PLATFORM" 'BEGIN {
    printf "platform %s, %d runs each, median time from process start to first paint\n", platform, runs
    printf "  velmora                   %7.1f ms\n", vm / 1000
    printf "  empty window              %7.1f ms   velmora / empty  %.2f (goal: at most 1.20)\n", bm / 1000, vm / bm
    printf "  window with one label     %7.1f ms   velmora / label  %.2f\n", lm / 1000, vm / lm
}'
