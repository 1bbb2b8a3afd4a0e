#!/bin/sh
# The compiler launcher of the batches' check (KalvixTargets.cmake): the command it is given
# checks its file and writes no object file (-fsyntax-only), so the empty one left in its place
# tells the build tool the check passed for what it read (the dependency file lists that).
out=""
prev=""
for arg in "$@"; do
  [ "$prev" != -o ] || out="$arg"
  prev="$arg"
done
"$@" || exit
[ -z "$out" ] || : >"$out"
