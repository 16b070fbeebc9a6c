#!/usr/bin/env bash
# Checks that an executable exports every name listed in the given files
# (one name per line, '#' starts a comment), unmangled and defined.
set -euo pipefail
exe=$1
shift
exported=$(nm -D --defined-only "$exe" | awk '{print $3}' | sed 's/@.*//' | sort -u)
missing=$(grep -hv '^\s*\(#\|$\)' "$@" | sort -u | comm -23 - <(echo "$exported"))
if [ -n "$missing" ]; then
  echo "not exported by $exe:"
  echo "$missing"
  exit 1
fi
echo "$(grep -hv '^\s*\(#\|$\)' "$@" | wc -l) names exported"
