#!/usr/bin/env bash
# Installs the Debian packages the build and the game need, with --tests those of the tests as well,
# with --bench the benchmarks' own and their peers; quiet when all are there.
set -euo pipefail

build_pkgs=(
  g++ cmake make pkg-config
  libsdl2-dev libsdl2-ttf-dev libimgui-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri
  zlib1g-dev libdw-dev
  fonts-dejavu-core fonts-ipafont-gothic libfreetype-dev
  xvfb xauth
)
test_pkgs=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  imagemagick ffmpeg sox libjpeg-turbo-progs libjpeg62-turbo-dev libpng-dev
  lame mpg123 libmpg123-dev openmpt123 xmp libopenmpt-dev
  xdotool
  stress linux-perf
)

bench_pkgs=(
  libbenchmark-dev libmpg123-dev libjpeg62-turbo-dev libpng-dev libopenmpt-dev
  sox lame
)

want=("${build_pkgs[@]}")
case "${1:-}" in
  --tests) want+=("${test_pkgs[@]}") ;;
  --bench) want+=("${bench_pkgs[@]}") ;;
esac

missing=()
for p in "${want[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
