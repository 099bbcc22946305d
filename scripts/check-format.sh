#!/usr/bin/env bash
# Checks that the C++ lines a change touches follow .clang-format.
#   scripts/check-format.sh [BASE]   the working tree against BASE (default
#                                    HEAD: what is not yet committed)
#   scripts/check-format.sh BASE~1 BASE   one commit
# Prints the layout clang-format wants and exits 1 when a touched line
# differs; 0 when none does. Needs clang-format (Debian: clang-format).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
if ! command -v git-clang-format >/dev/null 2>&1 && ! git clang-format -h >/dev/null 2>&1; then
  echo "check-format: git clang-format not found (install clang-format)" >&2
  exit 2
fi
base="${1:-HEAD}"
shift || true
out="$(git clang-format --quiet --diff --extensions cpp,h "$base" "$@" -- || true)"
if [ -z "$out" ] || [ "$out" = "no modified files to format" ] || [[ "$out" == *"did not modify any files"* ]]; then
  echo "check-format: the touched lines follow .clang-format"
  exit 0
fi
printf '%s\n' "$out"
echo "check-format: the lines above differ from .clang-format (git clang-format $base applies it)" >&2
exit 1
