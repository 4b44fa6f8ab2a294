#!/usr/bin/env bash
# Measures svrestore-cli against cp -a, rsync -a, a serial igzip loop and svfile unpack
# (docs/PERFORMANCE.md, "Restore runs").
#   bench/restore_bench.sh [runs]
# SV_BENCH_BUILD: build folder (default build/bench); SV_BENCH_WORK: scratch folder on the disk
# to measure (default a new folder under /tmp; about 4 GB are needed). The packages are those of
# tools/deps.sh bench.
set -euo pipefail
source "$(dirname "$0")/bench-setup.sh"
bench_setup svrestore-cli igzip rsync cp
cmake --build "$build" --target svfile >/dev/null
bench_data
runs="${1:-5}"
cli="$build/bin/svrestore-cli"
svfile="$build/bin/svfile"
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | xargs), $(nproc) cores;" \
  "load $(cut -d' ' -f1-3 /proc/loadavg); file system: $(findmnt -n -o FSTYPE -T "$work");" \
  "$(igzip --version 2>&1 | head -1); $(rsync --version | head -1 | awk '{print $1, $2, $3}')"

# timeit LABEL PREPARE COMMAND: the median and the minimum wall time of $runs runs of COMMAND
# (a shell text), each after PREPARE (not timed), after one run that is not counted.
timeit() {
  local label="$1" prepare="$2" command="$3" times=() i t0 t1
  for ((i = 0; i <= runs; i++)); do
    eval "$prepare"
    sync
    t0=$(date +%s%N)
    eval "$command" >/dev/null
    t1=$(date +%s%N)
    ((i > 0)) && times+=($(((t1 - t0) / 1000000)))
  done
  local sorted
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  printf '%-44s median %6d ms   min %6d ms   (%d runs)\n' "$label" \
    "$(sed -n "$(((runs + 1) / 2))p" <<<"$sorted")" "$(head -1 <<<"$sorted")" "$runs"
}

out="$work/out"
log="$work/restore.log"

# 1. 10,000 plain files of 1 KiB in 100 folders.
small="$work/small"
if [[ ! -d "$small" ]]; then
  python3 - "$small" "$data" <<'EOF'
import os, sys
root, data = sys.argv[1], open(sys.argv[2], 'rb')
for d in range(100):
    os.makedirs(f"{root}/d{d:03}")
    for f in range(100):
        open(f"{root}/d{d:03}/f{f:03}.txt", 'wb').write(data.read(1024))
EOF
fi
echo "== 10,000 plain files of 1 KiB"
timeit "svrestore-cli dir" "rm -rf $out" "$cli dir -q --yes -d $out --log $log $small"
timeit "cp -a" "rm -rf $out" "cp -a $small $out"
timeit "rsync -a" "rm -rf $out" "rsync -a $small/ $out/"

# 2. 2,000 .gz files of 512 KiB each (original size).
gz="$work/gz"
if [[ ! -d "$gz" ]]; then
  mkdir -p "$gz"
  for ((i = 0; i < 2000; i++)); do
    dd if="$data" bs=512K skip=$((i % 512)) count=1 status=none | gzip -6 >"$gz/f$i.bin.gz"
  done
fi
echo "== 2,000 .gz files of 512 KiB"
timeit "svrestore-cli dir" "rm -rf $out" "$cli dir -q --yes -d $out --log $log $gz"
timeit "serial igzip -d -c loop" "rm -rf $out; mkdir -p $out" \
  "for f in $gz/*.gz; do n=\${f##*/}; igzip -d -c \"\$f\" > \"$out/\${n%.gz}\"; done"

# 3. One .gze of 1 GiB.
gze="$work/gze"
if [[ ! -f "$gze/big.bin.gze" ]]; then
  mkdir -p "$gze"
  cat "$data" "$data" "$data" "$data" >"$work/big.bin"
  SVFILE_PASSWORD=bench "$svfile" pack --to gze -d "$gze" "$work/big.bin" >/dev/null
  rm -f "$work/big.bin"
fi
echo "== one .gze of 1 GiB"
export SVRESTORE_PASSWORD=bench SVFILE_PASSWORD=bench
timeit "svrestore-cli files" "rm -rf $out; mkdir -p $out" "$cli files -q -d $out --log $log $gze/big.bin.gze"
timeit "svfile unpack" "rm -rf $out; mkdir -p $out" "$svfile unpack -d $out $gze/big.bin.gze"
rm -rf "$out"
bench_cleanup
