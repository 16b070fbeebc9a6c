#!/usr/bin/env bash
# Checks an executable's export table against the given lists (one name per
# line, '#' starts a comment) both ways: every listed name is exported,
# unmangled and defined, and every name exported is listed, so nothing internal
# leaks out for a shader library to bind to by accident.
#
# Not ours and never listed: the start-up code's, the linker's and the
# sanitizers' own names (ours never start with two underscores), library data the
# executable holds a copy of (stdout, environ: versioned names), and the standard
# library's templates instantiated in our code, which keep the library's default
# visibility (std::, mangled _ZSt, _ZNSt, _ZNKSt, and their local statics).
set -euo pipefail
exe=$1
shift
toolchain='^(_start|_init|_fini|_edata|_end|data_start|_IO_stdin_used)$|^__|^_Z(T[ISVHW]|GV)?Z?N?K?St'
table=$(nm -D --defined-only "$exe" | awk '{print $3}')
exported=$(grep -v '@' <<<"$table" | grep -Ev "$toolchain" | sort -u || true)
listed=$(grep -hv '^\s*\(#\|$\)' "$@" | sed 's/\s*$//' | sort -u)
missing=$(comm -23 <(echo "$listed") <(echo "$exported"))
unlisted=$(comm -13 <(echo "$listed") <(echo "$exported"))
status=0
if [ -n "$missing" ]; then
  echo "listed but not exported by $exe:"
  echo "$missing"
  status=1
fi
if [ -n "$unlisted" ]; then
  echo "exported by $exe but not listed (mark it LX_API and list it, or keep it internal):"
  echo "$unlisted"
  status=1
fi
[ $status = 0 ] && echo "$(echo "$listed" | wc -l) names exported, none unlisted"
exit $status
