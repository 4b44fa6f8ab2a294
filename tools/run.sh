#!/usr/bin/env bash
# Builds the programs (release) and starts one of them: tools/run.sh [SvRestore|SvPlaner|Tetherkeep] [args…]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/deps.sh" run
program="SvRestore"
case "${1:-}" in SvRestore|SvPlaner|Tetherkeep) program="$1"; shift ;; esac
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target "$program"
exec "$build/bin/$program" "$@"
