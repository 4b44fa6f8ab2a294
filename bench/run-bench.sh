#!/usr/bin/env bash
# Measures the copy engine against gzip, pigz and cp on the same data (docs/PERFORMANCE.md).
#   bench/run-bench.sh [runs]
# SV_BENCH_BUILD: build folder (default build/bench); SV_BENCH_WORK: scratch folder on the disk
# to measure (default a new folder under /tmp; about 1.5 GB are needed).
set -euo pipefail
source "$(dirname "$0")/bench-setup.sh"
bench_setup sv_bench gzip pigz cp
bench_data
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | xargs), $(nproc) cores;" \
  "file system: $(findmnt -n -o FSTYPE -T "$work"); gzip $(gzip --version | head -1 | awk '{print $2}')," \
  "pigz $(pigz --version 2>&1 | awk '{print $2}'), $(cp --version | head -1)"
"$build/bench/sv_bench" --data "$data" --work "$work" --runs "${1:-5}"
bench_cleanup
