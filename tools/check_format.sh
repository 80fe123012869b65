#!/bin/sh
# Lists the C++ files under the given folders (all tracked ones without an argument) that differ
# from .clang-format, and fails if there is one; with --fix rewrites them instead.
cd "$(dirname "$0")/.." || exit 2
fix=0
if [ "$1" = "--fix" ]; then
  fix=1
  shift
fi
command -v clang-format > /dev/null || { echo "clang-format is not installed"; exit 2; }
files=$(git ls-files -- "${@:-.}" | grep -E '\.(cpp|h)$')
[ -n "$files" ] || exit 0
if [ $fix = 1 ]; then
  echo "$files" | xargs clang-format -i --style=file
  exit $?
fi
differing=$(echo "$files" | xargs clang-format --dry-run --style=file 2>&1 |
            sed -n 's/^\([^ :]*\.\(cpp\|h\)\):[0-9]*:[0-9]*: \(warning\|error\):.*/\1/p' | sort -u)
if [ -n "$differing" ]; then
  echo "Not formatted as .clang-format says (make format rewrites them):"
  echo "$differing"
  exit 1
fi
exit 0
