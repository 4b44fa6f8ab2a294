#!/usr/bin/env bash
# Measures the restore program's scans against find on the same trees (docs/PERFORMANCE.md).
#   bench/scan_bench.sh [runs]
# SV_BENCH_BUILD: build folder (default build/bench); SV_BENCH_WORK: scratch folder on the disk
# to measure (default a new folder under /tmp; 200,000 small files).
set -euo pipefail
source "$(dirname "$0")/bench-setup.sh"
bench_setup scanbench find
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | xargs), $(nproc) cores;" \
  "file system: $(findmnt -n -o FSTYPE -T "$work"); $(find --version | head -1)"
"$build/bench/scanbench" --work "$work" --runs "${1:-5}"
bench_cleanup
