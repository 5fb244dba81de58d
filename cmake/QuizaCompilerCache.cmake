# The compiler cache for this tree's builds; QUIZA_ROOT names the top of the source tree.
# Paths are hashed relative to the source tree and the build folder is left out of the hash, so a
# clone in another folder (CI's) reuses what a work tree built before it. The sloppiness lets the
# cache serve files built with a precompiled header (no file uses __DATE__ or __TIME__, and the
# header's macros are checked by the compiler). The inode cache hashes each header once per
# build rather than once per compile: a precompiled header is hundreds of megabytes.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(QUIZA_CCACHE env CCACHE_BASEDIR=${QUIZA_ROOT} CCACHE_NOHASHDIR=true
      CCACHE_SLOPPINESS=pch_defines,time_macros CCACHE_INODECACHE=true CCACHE_MAXSIZE=30G
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${QUIZA_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${QUIZA_CCACHE})
endif()
