# Sourced by the benchmark scripts: checks the tools, builds the benchmark program in Release
# and gathers the data.
#   bench_setup TARGET TOOL…   sets $root, $build and $work
#   bench_data                 sets $data

bench_setup() {
  local target="$1"
  shift
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  build="${SV_BENCH_BUILD:-$root/build/bench}"
  work="${SV_BENCH_WORK:-$(mktemp -d /tmp/sv-bench.XXXXXX)}"
  mkdir -p "$work"
  local tool
  for tool in "$@" tar; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (see docs/PERFORMANCE.md for the packages)" >&2; exit 1; }
  done
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSV_SANITIZE=OFF -DSV_BUILD_TESTS=OFF \
    -DSV_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" --target "$target"
}

bench_data() {
  # 256 MiB of real files (libraries, headers, documentation) as tar writes them: a mix of
  # text and binary that compresses about as much as ordinary backups do.
  data="$work/data.bin"
  if [[ ! -s "$data" ]]; then
    tar -cf - --sort=name /usr/lib/x86_64-linux-gnu /usr/include /usr/share/doc 2>/dev/null |
      head -c $((256 << 20)) > "$data" || true
  fi
  [[ $(stat -c %s "$data") -eq $((256 << 20)) ]] || { echo "could not gather 256 MiB of data" >&2; exit 1; }
}

# Removes the scratch folder unless the caller chose it.
bench_cleanup() {
  [[ -n "${SV_BENCH_WORK:-}" ]] || rm -rf "$work"
}
