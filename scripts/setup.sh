#!/usr/bin/env bash
# Installs whatever Quorvane needs to build, run and test on Debian 12 and is
# not yet on the machine. Safe to run again: it only installs what is missing.
#   --bench  also what only the benchmarks use: OpenCV, the direct-view
#            benchmark's anchor (reconfigure the build afterwards)
set -euo pipefail

bench=0
for arg in "$@"; do
  case "$arg" in
    --bench) bench=1 ;;
    *) echo "setup: unknown option $arg (known: --bench)" >&2; exit 2 ;;
  esac
done

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  # tool chain
  g++ cmake ninja-build pkg-config git ccache
  # Qt 6: widgets, network, web engine, web channel, tests
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl-dev
  qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev
  # X11: the windows' skip-taskbar hint
  libxcb1-dev
  # HTTP and FTPS client
  libcurl4-openssl-dev
  # benchmarks (built on request)
  libbenchmark-dev
  # fonts for offscreen rendering
  fonts-dejavu-core
  # local peers used by the tests (run with Debian's /usr/bin/python3); the
  # FTPS server of the upload tests is pyftpdlib with pyOpenSSL
  python3 python3-brotli python3-pyftpdlib python3-openssl python3-cryptography
  # test clips for the player pages
  ffmpeg
)
if [ "$bench" -eq 1 ]; then
  packages+=(libopencv-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages used by the tests' local peers, when the tests have any
if [ -f "$here/tests/package.json" ]; then
  if ! command -v npm >/dev/null 2>&1; then
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends nodejs npm
  fi
  stamp="$here/tests/node_modules/.package-lock.json"
  if [ ! -f "$stamp" ] || [ "$here/tests/package-lock.json" -nt "$stamp" ]; then
    (cd "$here/tests" && npm ci --no-audit --no-fund)
  fi
fi
