# Helpers shared by the folders' CMakeLists.

# quiza_program(<target> <sources...>): a program placed in the ready working folder.
function(quiza_program target)
  add_executable(${target} ${ARGN})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUIZA_WORKDIR})
endfunction()

# quiza_workdir_files(<target> <dest-subdir> <files...>): copies files beside the programs.
function(quiza_workdir_files target dest)
  set(outputs)
  foreach(f ${ARGN})
    get_filename_component(name ${f} NAME)
    set(out ${QUIZA_WORKDIR}/${dest}/${name})
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${f} ${out}
      DEPENDS ${f} VERBATIM)
    list(APPEND outputs ${out})
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()

# quiza_library(<target> [DEPS <targets...>]): a static library of every .cpp in the calling
# folder (an interface library while the folder has none), with the project root as include path.
function(quiza_library target)
  cmake_parse_arguments(QL "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${QL_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${QL_DEPS})
  endif()
endfunction()

# quiza_add_subdirectories(): adds every child folder that has a CMakeLists.txt, in name order.
macro(quiza_add_subdirectories)
  file(GLOB _children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child ${_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

# quiza_paths(<target> <MACRO>=<path>...): folders and programs a target's sources name, as macros.
# Each macro reads as the C string of its path, which may hold generator expressions. The paths
# are compiled once, in a source of the target's own, and the compile lines name only the arrays:
# the compiler cache hashes compile lines, and these paths differ from one clone to the next. A
# macro declares its array where it is used (by its symbol name, so that a use inside a namespace
# finds it). Call it once per target.
function(quiza_paths target)
  set(content "")
  foreach(pair IN LISTS ARGN)
    string(FIND "${pair}" "=" eq)
    string(SUBSTRING "${pair}" 0 ${eq} macro)
    math(EXPR from "${eq} + 1")
    string(SUBSTRING "${pair}" ${from} -1 path)
    string(MAKE_C_IDENTIFIER "QuizaPath_${target}_${macro}" array)
    string(APPEND content "extern const char ${array}[] = \"${path}\";\n")
    target_compile_definitions(${target} PRIVATE
      "${macro}=[] { extern const char ${array}[] __asm__(\"${array}\")\\; return ${array}\\; }()")
  endforeach()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths.cpp)
  file(GENERATE OUTPUT ${source} CONTENT "${content}")
  target_sources(${target} PRIVATE ${source})
  set_source_files_properties(${source} PROPERTIES GENERATED ON SKIP_PRECOMPILE_HEADERS ON)
endfunction()
