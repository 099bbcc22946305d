#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test headless. The test
# programs share nothing (free ports, the offscreen platform, folders of
# their own), so ctest runs them side by side, two per core: they spend most
# of their time waiting on the clock, their pages and their peers, about a
# tenth of a core each. Extra arguments go to ctest (-j1 runs them one at a
# time, -L unit only those that make no web views).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" -DQUORVANE_BUILD_TESTS=ON
export QT_QPA_PLATFORM=offscreen
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
jobs=$(($(nproc) * 2))
cd "$here/build"
ctest --output-on-failure --timeout 600 --parallel "$jobs" "$@"
