#!/usr/bin/env bash
# Measures the copy engine against gzip, pigz and cp on the same data (docs/PERFORMANCE.md).
#   bench/run-bench.sh [runs]
# SV_BENCH_BUILD: build folder (default build/bench); SV_BENCH_WORK: scratch folder on the disk
# to measure (default a new folder under /tmp; about 1.5 GB are needed).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
build="${SV_BENCH_BUILD:-$root/build/bench}"
work="${SV_BENCH_WORK:-$(mktemp -d /tmp/sv-bench.XXXXXX)}"
for tool in gzip pigz cp tar; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (apt-get install gzip pigz coreutils tar)" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSV_SANITIZE=OFF -DSV_BUILD_TESTS=OFF \
  -DSV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target sv_bench

# 256 MiB of real files (libraries, headers, documentation) as tar writes them: a mix of
# text and binary that compresses about as much as ordinary backups do.
data="$work/data.bin"
if [[ ! -s "$data" ]]; then
  tar -cf - --sort=name /usr/lib/x86_64-linux-gnu /usr/include /usr/share/doc 2>/dev/null |
    head -c $((256 << 20)) > "$data" || true
fi
[[ $(stat -c %s "$data") -eq $((256 << 20)) ]] || { echo "could not gather 256 MiB of data" >&2; exit 1; }

echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | xargs), $(nproc) cores;" \
  "file system: $(findmnt -n -o FSTYPE -T "$work"); gzip $(gzip --version | head -1 | awk '{print $2}')," \
  "pigz $(pigz --version 2>&1 | awk '{print $2}'), $(cp --version | head -1)"
"$build/bench/sv_bench" --data "$data" --work "$work" --runs "$runs"
[[ -n "${SV_BENCH_WORK:-}" ]] || rm -rf "$work"
