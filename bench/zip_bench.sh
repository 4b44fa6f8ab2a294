#!/usr/bin/env bash
# Measures the zip reader against unzip and 7z on the same archives (docs/PERFORMANCE.md).
#   bench/zip_bench.sh [runs]
# SV_BENCH_BUILD: build folder (default build/bench); SV_BENCH_WORK: scratch folder on the disk
# to measure (default a new folder under /tmp; about 1.2 GB are needed). SV_ZIP_BENCH_MEMBERS:
# members of the listing archive (default 100000).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-5}"
build="${SV_BENCH_BUILD:-$root/build/bench}"
work="${SV_BENCH_WORK:-$(mktemp -d /tmp/sv-zipbench.XXXXXX)}"
mkdir -p "$work"
for tool in zip unzip 7z python3 tar; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (apt-get install zip unzip p7zip-full python3 tar)" >&2; exit 1; }
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSV_SANITIZE=OFF -DSV_BUILD_TESTS=OFF \
  -DSV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target zipbench

# 256 MiB of real files (libraries, headers, documentation), the same mix as run-bench.sh.
data="$work/data.bin"
if [[ ! -s "$data" ]]; then
  tar -cf - --sort=name /usr/lib/x86_64-linux-gnu /usr/include /usr/share/doc 2>/dev/null |
    head -c $((256 << 20)) > "$data" || true
fi
[[ $(stat -c %s "$data") -eq $((256 << 20)) ]] || { echo "could not gather 256 MiB of data" >&2; exit 1; }

echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | xargs), $(nproc) cores;" \
  "file system: $(findmnt -n -o FSTYPE -T "$work"); $(unzip -v | head -1 | awk '{print $1, $2}');" \
  "$(7z | sed -n 2p | awk '{print $1, $2, $3}'); Python $(python3 -c 'import sys; print(sys.version.split()[0])')"
"$build/bench/zipbench" --data "$data" --work "$work" --runs "$runs" --members "${SV_ZIP_BENCH_MEMBERS:-100000}"
[[ -n "${SV_BENCH_WORK:-}" ]] || rm -rf "$work"
