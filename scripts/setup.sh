#!/usr/bin/env bash
# Installs everything building, running and testing Lumivex needs on Debian 12:
# the Debian packages below and the Zig toolchain from PyPI (into .deps/).
# Installs only what is missing, so it is safe to run again.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)

APT_PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config git python3 python3-pip
  # libraries
  libsdl2-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev libavdevice-dev
  libcurl4-openssl-dev liblua5.4-dev libstb-dev
  # headers of the GLM shader flavour
  libglm-dev
  # tests and benchmarks; the download tests' HTTPS certificates
  libgtest-dev libbenchmark-dev curl openssl ca-certificates
  # CI: second compiler, format check, LLVM's OpenMP runtime and its race-check
  # tool for the ThreadSanitizer tree, clang's libFuzzer runtime for fuzzing
  clang-14 clang-format libomp-14-dev libclang-rt-14-dev
  # whole-program tests and test media; the X server's fonts draw SDL's message
  # boxes, xwininfo finds them by title
  xvfb xauth xdotool x11-utils xfonts-base imagemagick ffmpeg
  # built-in GUI font and icon font
  fonts-dejavu-core fonts-font-awesome
)
ZIG_VERSION=0.17.1

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Zig goes into a folder of its own; the build links it as zig/ beside the
# program. --target keeps pip away from the system's site-packages.
zigpkg="$root/.deps/ziglang-$ZIG_VERSION"
if [ ! -x "$zigpkg/ziglang/zig" ]; then
  echo "setup: installing ziglang $ZIG_VERSION"
  rm -rf "$zigpkg"
  PIP_BREAK_SYSTEM_PACKAGES=1 python3 -m pip install --quiet --disable-pip-version-check --root-user-action=ignore \
    --no-deps --target "$zigpkg" "ziglang==$ZIG_VERSION"
fi
ln -sfn "ziglang-$ZIG_VERSION/ziglang" "$root/.deps/zig"
