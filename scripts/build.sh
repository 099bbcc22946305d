#!/usr/bin/env bash
# Configures and builds Quorvane into build/ (extra CMake options pass through).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
launcher=()
# ccache, when present, makes rebuilds after a checkout or a move cheap.
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR="$here"
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
cmake --build "$here/build" --parallel "$(nproc)"
