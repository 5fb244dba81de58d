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
