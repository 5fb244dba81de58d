# What the fuzz targets' builds share; included after project(), with QUIZA_ROOT naming the top of
# the source tree. Each is a clang build of its own with libFuzzer, AddressSanitizer and UBSan.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# The same compiler cache as the main build. These builds compile files outside their own folder,
# whose object paths hold the clone's folder: the dependency files take their target from the
# object's path instead of naming it on the compile line, which the cache hashes.
include(${QUIZA_ROOT}/cmake/QuizaCompilerCache.cmake)
set(CMAKE_DEPFILE_FLAGS_CXX "-MD -MF <DEP_FILE>")

# quiza_fuzz_target(<name> <sources...>): the fuzz program, with the tree's root as include path.
function(quiza_fuzz_target name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${QUIZA_ROOT})
  target_compile_options(${name} PRIVATE -g -O1 -Wall -Wextra -Werror
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined
    -fno-sanitize-recover=all)
endfunction()
