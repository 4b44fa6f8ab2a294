#!/usr/bin/env bash
# Measures the zip reader against unzip and 7z on the same archives (docs/PERFORMANCE.md).
#   bench/zip_bench.sh [runs]
# SV_BENCH_BUILD: build folder (default build/bench); SV_BENCH_WORK: scratch folder on the disk
# to measure (default a new folder under /tmp; about 1.2 GB are needed). SV_ZIP_BENCH_MEMBERS:
# members of the listing archive (default 100000).
set -euo pipefail
source "$(dirname "$0")/bench-setup.sh"
bench_setup zipbench zip unzip 7z python3
bench_data
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | xargs), $(nproc) cores;" \
  "file system: $(findmnt -n -o FSTYPE -T "$work"); $(unzip -v | head -1 | awk '{print $1, $2}');" \
  "$(7z | sed -n 2p | awk '{print $1, $2, $3}'); Python $(python3 -c 'import sys; print(sys.version.split()[0])')"
"$build/bench/zipbench" --data "$data" --work "$work" --runs "${1:-5}" --members "${SV_ZIP_BENCH_MEMBERS:-100000}"
bench_cleanup
