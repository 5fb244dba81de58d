#!/bin/sh
# Compiler launcher of the targets that build the precompiled headers. A precompiled header is
# built with its own header on the -include line, so an earlier build of it beside the header
# would be read as an input: the compiler cache would hash its bytes, which differ from build to
# build, and miss, and every file compiled with the new one would miss in turn. Removed first,
# the header's build is the same in every folder, and so is what the cache gives back for it.
out=
prev=
for arg in "$@"; do
  [ "$prev" = -o ] && out=$arg
  prev=$arg
done
case $out in
  *.gch) rm -f "$out" ;;
esac
exec "$@"
