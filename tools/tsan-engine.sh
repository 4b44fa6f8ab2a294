#!/usr/bin/env bash
# Builds the engine tests with ThreadSanitizer and runs them: tools/tsan-engine.sh [build folder]
# QProcess (used by the tests for their oracles) starts children with clone(CLONE_VM|CLONE_VFORK)
# on the parent's stack, which the sanitizer cannot follow; tsan-novfork.c turns those into
# fork-like clones, as the sanitizer itself does with vfork. Races inside the uninstrumented Qt
# are suppressed by tsan.supp.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/tsan}"
tests=(tst_extfiletools tst_copyzip tst_rawinflate tst_gzipformat tst_aeslib)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSV_SANITIZE=OFF -DSV_BUILD_TESTS=ON \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build "$build" -j2 --target "${tests[@]}"
cc -shared -fPIC -o "$build/tsan-novfork.so" "$root/tools/tsan-novfork.c" -ldl
export TSAN_OPTIONS="halt_on_error=1 die_after_fork=0 suppressions=$root/tools/tsan.supp"
export SV_SOURCE_DIR="$root" SV_BIN_DIR="$build/bin" QT_QPA_PLATFORM=offscreen
status=0
for t in "${tests[@]}"; do
  LD_PRELOAD="$build/tsan-novfork.so" "$build/tests/$t" -silent || status=1
done
exit $status
