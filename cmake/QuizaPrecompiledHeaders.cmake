# Precompiled headers: the standard library, Qt Widgets and GoogleTest headers that most files
# include are parsed once per kind of target instead of in every file (parsing them is about half
# of a window's or a test's compile time). Targets share the few precompiled headers with
# REUSE_FROM, by kind:
#   widgets       libraries and programs on Qt Widgets (position-independent, Qt's macros)
#   widgets_test  tests on Qt Widgets
#   core_test     tests on Qt without Widgets (position-independent)
#   test          tests without Qt
# A precompiled header only serves files compiled with the same options and at least the same
# macros; a mismatch stops the build (-Winvalid-pch with -Werror), it is never silent.
#
# The headers are system headers only, so a precompiled header holds no path of the source tree:
# a clone in another folder gets it, and every file compiled with it, from the compiler cache (its
# build starts without the one before it: cmake/quiza-fresh-pch.sh says why). Each file keeps its
# own includes: a build with -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON shows any that is missing.

set(QUIZA_PCH_STD
  <algorithm> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <exception> <filesystem>
  <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string>
  <string_view> <thread> <utility> <vector>)
set(QUIZA_PCH_WIDGETS
  <QAction> <QApplication> <QCheckBox> <QCloseEvent> <QComboBox> <QDialog> <QDir> <QFileDialog>
  <QGridLayout> <QGroupBox> <QHBoxLayout> <QHeaderView> <QKeyEvent> <QLabel> <QLineEdit>
  <QLocale> <QMainWindow> <QMdiArea> <QMdiSubWindow> <QMenu> <QMessageBox> <QPlainTextEdit>
  <QPointer> <QProgressBar> <QPushButton> <QRadioButton> <QScrollBar> <QSpinBox> <QSplitter>
  <QStatusBar> <QTabWidget> <QTableView> <QTableWidget> <QTimer> <QToolButton> <QTreeWidget>
  <QUrl> <QVBoxLayout> <QWidget>)
set(QUIZA_PCH_GTEST <gtest/gtest.h>)

# _quiza_pch_links(<target> <var>): the names of everything <target> links, directly or through
# the targets it links.
function(_quiza_pch_links target var)
  set(seen)
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo item)
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(item ${CMAKE_MATCH_1})
    endif()
    if(item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
      list(APPEND todo ${aliased})
      continue()
    endif()
    set(properties INTERFACE_LINK_LIBRARIES)
    get_target_property(imported ${item} IMPORTED)
    if(NOT imported)
      list(APPEND properties LINK_LIBRARIES)
    endif()
    foreach(property ${properties})
      get_target_property(links ${item} ${property})
      if(links)
        list(APPEND todo ${links})
      endif()
    endforeach()
  endwhile()
  set(${var} ${seen} PARENT_SCOPE)
endfunction()

# _quiza_pch_targets(<dir> <var>): the targets defined in <dir> and the folders below it.
function(_quiza_pch_targets dir var)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    _quiza_pch_targets(${child} more)
    list(APPEND targets ${more})
  endforeach()
  set(${var} ${targets} PARENT_SCOPE)
endfunction()

# _quiza_pch_owner(<kind> <links...>): the target that builds one kind's precompiled header, with
# the fewest macros of its kind (those of the libraries every user of the kind links).
function(_quiza_pch_owner kind)
  set(owner quiza_pch_${kind})
  set(source ${CMAKE_BINARY_DIR}/pch/${owner}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Builds the precompiled header of its kind.\n")
  add_library(${owner} STATIC EXCLUDE_FROM_ALL ${source})
  target_link_libraries(${owner} PRIVATE ${ARGN})
  if(QUIZA_CCACHE)
    set_target_properties(${owner} PROPERTIES
      CXX_COMPILER_LAUNCHER "${PROJECT_SOURCE_DIR}/cmake/quiza-fresh-pch.sh;${QUIZA_CCACHE}")
  endif()
endfunction()

# quiza_precompile_headers(): gives every target of the tree the precompiled header of its kind;
# called once, after every folder is added.
function(quiza_precompile_headers)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS)
    return()
  endif()
  find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
  _quiza_pch_owner(widgets Qt6::Widgets)
  target_precompile_headers(quiza_pch_widgets PRIVATE ${QUIZA_PCH_STD} ${QUIZA_PCH_WIDGETS})
  if(BUILD_TESTING)
    find_package(GTest REQUIRED)
    _quiza_pch_owner(widgets_test Qt6::Widgets GTest::gtest)
    target_precompile_headers(quiza_pch_widgets_test PRIVATE
      ${QUIZA_PCH_STD} ${QUIZA_PCH_WIDGETS} ${QUIZA_PCH_GTEST})
    _quiza_pch_owner(core_test Qt6::Core GTest::gtest)
    target_precompile_headers(quiza_pch_core_test PRIVATE ${QUIZA_PCH_STD} ${QUIZA_PCH_GTEST})
    _quiza_pch_owner(test GTest::gtest)
    target_precompile_headers(quiza_pch_test PRIVATE ${QUIZA_PCH_STD} ${QUIZA_PCH_GTEST})
  endif()

  _quiza_pch_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$"
       OR target MATCHES "^quiza_pch_")
      continue()
    endif()
    _quiza_pch_links(${target} links)
    set(qt OFF)
    set(widgets OFF)
    set(gtest OFF)
    foreach(item ${links})
      if(item MATCHES "^Qt6?::")
        set(qt ON)
      endif()
      if(item MATCHES "^Qt6?::Widgets$")
        set(widgets ON)
      endif()
      if(item MATCHES "^GTest::")
        set(gtest ON)
      endif()
    endforeach()
    if(widgets AND gtest)
      set(kind widgets_test)
    elseif(widgets)
      set(kind widgets)
    elseif(qt AND gtest)
      set(kind core_test)
    elseif(gtest)
      set(kind test)
    else()
      continue()
    endif()
    if(TARGET quiza_pch_${kind})
      target_precompile_headers(${target} REUSE_FROM quiza_pch_${kind})
    endif()
  endforeach()
endfunction()
