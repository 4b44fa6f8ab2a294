#!/usr/bin/env bash
# Installs the Debian packages that the given purpose needs ("run", "test" or "bench").
# Not root: prints the exact apt-get line and fails, so nothing half-installed is used.
set -euo pipefail
purpose="${1:-run}"

run_pkgs=(cmake ninja-build g++ pkg-config gettext
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev
  zlib1g-dev libssl-dev libpcre2-dev libacl1-dev libisal-dev
  xdg-utils fonts-dejavu-core qt6-translations-l10n tzdata)
test_pkgs=(xvfb xauth p7zip-full pigz gzip zip unzip python3 python3-cryptography
  clang libclang-rt-14-dev binutils)
# What the benchmarks compare against (bench/): igzip of ISA-L, rsync, strace.
bench_pkgs=(isal rsync strace pigz p7zip-full zip unzip python3)

pkgs=("${run_pkgs[@]}")
if [[ "$purpose" == test ]]; then pkgs+=("${test_pkgs[@]}"); fi
if [[ "$purpose" == bench ]]; then pkgs+=("${bench_pkgs[@]}"); fi

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages. Please run as root:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
