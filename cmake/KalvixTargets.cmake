# Each subsystem folder holds a logic library (no widgets) and a window library in ui/.
# Sources are collected by glob so that adding a file needs no edit here.

set(KALVIX_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # The test build's compiler (scripts/test.sh) warns of what gcc warns of: gcc has no warning
  # for a lambda's unused capture, nor (in C++) for an unused constant.
  list(APPEND KALVIX_WARNINGS -Wno-unused-lambda-capture -Wno-unused-const-variable)
endif()

# The program's libraries and test programs may be built from their sources joined in batches
# (CMake's unity build): the headers every file includes are then read once a batch rather than
# once a file, which cuts a first build on two cores to about half. The test build turns it on
# (scripts/test.sh); a build without it checks that every file stands on its own includes. Names
# private to a file are then shared by its batch: one file's helper is the next one's clash, and
# a macro one file defines rewrites the files after it. Which files share a batch follows from
# their names, so a new file can break a target that did not change. So the compiler checks each
# target's files as one batch, once in their order and once reversed (only compiling, without an
# object file): every two files of the target have then been compiled together, each before the
# other, and batches of any size and order build. KALVIX_UNITY_BATCH_SIZE (0: each target in one
# batch) and KALVIX_UNITY_ORDER ("reversed", or any other word to shuffle the files by it) build
# other batches.
option(KALVIX_UNITY_BUILD "Build the libraries and test programs from their sources joined in batches" OFF)
set(KALVIX_UNITY_BATCH_SIZE 8 CACHE STRING "Source files a batch of the unity build joins")
set(KALVIX_UNITY_ORDER "" CACHE STRING
    "The order the unity build joins the files in: by name (empty), reversed, or shuffled by this word")
option(KALVIX_UNITY_CHECK "Compile each batched target's files as one batch in both orders, to check that any batches build" ON)

function(kalvix_unity name)
  if(KALVIX_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KALVIX_UNITY_BATCH_SIZE})
    # Once the directory has set all its files' properties (a file kept out of the batches).
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _kalvix_unity_batches [[${name}]])")
  endif()
endfunction()

function(_kalvix_unity_batches name)
  get_target_property(_sources ${name} SOURCES)
  if(KALVIX_UNITY_CHECK)
    _kalvix_unity_check(${name} ${_sources})
  endif()

  # The batches follow the order of the target's sources.
  if(KALVIX_UNITY_ORDER STREQUAL "reversed")
    list(REVERSE _sources)
  elseif(KALVIX_UNITY_ORDER)
    set(_keyed "")
    foreach(_s IN LISTS _sources)
      string(SHA1 _key "${KALVIX_UNITY_ORDER}${_s}")
      list(APPEND _keyed "${_key}|${_s}")
    endforeach()
    list(SORT _keyed)
    list(TRANSFORM _keyed REPLACE "^[^|]*\\|" "")
    set(_sources ${_keyed})
  endif()
  set_property(TARGET ${name} PROPERTY SOURCES ${_sources})
endfunction()

# _kalvix_unity_check(<target> <sources...>): <target>_batch and <target>_batch_reversed compile
# the files the target batches as one batch, in the sources' order and reversed, with the
# target's flags and precompiled header, for the compiler's errors only; the target is not
# linked before both pass. Where the target's own build is one batch in one of those orders
# (KALVIX_UNITY_BATCH_SIZE 0), it is that order's check.
function(_kalvix_unity_check name)
  set(_batched "")
  foreach(_s IN LISTS ARGN)
    get_source_file_property(_skip "${_s}" SKIP_UNITY_BUILD_INCLUSION)
    if(_s MATCHES "\\.cpp$" AND NOT _skip)
      list(APPEND _batched "${_s}")
    endif()
  endforeach()
  list(LENGTH _batched _count)
  if(_count LESS 2)
    return()
  endif()
  set(_orders forward reversed)
  if(KALVIX_UNITY_BATCH_SIZE EQUAL 0 AND NOT KALVIX_UNITY_ORDER)
    list(REMOVE_ITEM _orders forward)
  elseif(KALVIX_UNITY_BATCH_SIZE EQUAL 0 AND KALVIX_UNITY_ORDER STREQUAL "reversed")
    list(REMOVE_ITEM _orders reversed)
  endif()
  get_target_property(_reuse ${name} PRECOMPILE_HEADERS_REUSE_FROM)
  foreach(_order IN LISTS _orders)
    set(_files ${_batched})
    set(_check ${name}_batch)
    if(_order STREQUAL "reversed")
      list(REVERSE _files)
      set(_check ${name}_batch_reversed)
    endif()
    add_library(${_check} OBJECT ${_files})
    set_target_properties(${_check} PROPERTIES AUTOMOC OFF AUTORCC OFF
      UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0
      CXX_COMPILER_LAUNCHER "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_only.sh")
    foreach(_property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES)
      get_target_property(_value ${name} ${_property})
      if(_value)
        set_property(TARGET ${_check} PROPERTY ${_property} "${_value}")
      endif()
    endforeach()
    target_compile_options(${_check} PRIVATE -fsyntax-only)
    if(_reuse)
      target_precompile_headers(${_check} REUSE_FROM ${_reuse})
    endif()
    add_dependencies(${name} ${_check})
  endforeach()
endfunction()

function(kalvix_collect out dir)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# kalvix_logic_library(<name> <dir> DEPS <targets...>)
# The logic half links Qt Core/Gui only: a widget header does not build there.
function(kalvix_logic_library name dir)
  cmake_parse_arguments(K "" "" "DEPS;EXCLUDE" ${ARGN})
  kalvix_collect(_src "${dir}")
  list(FILTER _src EXCLUDE REGEX "${dir}/ui/")
  foreach(_ex IN LISTS K_EXCLUDE)
    list(FILTER _src EXCLUDE REGEX "${_ex}")
  endforeach()
  set(_cpp ${_src})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui ${K_DEPS})
    kalvix_use_pch(logic ${name})
    kalvix_unity(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE Qt6::Core Qt6::Gui ${K_DEPS})
  endif()
endfunction()

# kalvix_ui_library(<name> <dir> DEPS <targets...>)
function(kalvix_ui_library name dir)
  cmake_parse_arguments(K "" "" "DEPS" ${ARGN})
  kalvix_collect(_src "${dir}")
  set(_cpp ${_src})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC Qt6::Widgets Qt6::PrintSupport Qt6::Svg ${K_DEPS})
    kalvix_use_pch(ui ${name})
    kalvix_unity(${name})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE Qt6::Widgets Qt6::PrintSupport Qt6::Svg ${K_DEPS})
  endif()
endfunction()

# kalvix_subsystem(<sub> DEPS <other subsystems...>)
function(kalvix_subsystem sub)
  cmake_parse_arguments(K "" "" "DEPS" ${ARGN})
  set(_logic_deps kalvix_platform)
  set(_ui_deps kalvix_${sub} kalvix_platform_ui)
  foreach(_d IN LISTS K_DEPS)
    list(APPEND _logic_deps kalvix_${_d})
    list(APPEND _ui_deps kalvix_${_d}_ui)
  endforeach()
  kalvix_logic_library(kalvix_${sub} "${CMAKE_CURRENT_SOURCE_DIR}/${sub}" DEPS ${_logic_deps})
  kalvix_ui_library(kalvix_${sub}_ui "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/ui" DEPS ${_ui_deps})
endfunction()

# Precompiled headers. Most of a file's compile time goes to the Qt and standard headers it
# includes (some 150,000 lines behind a QString and a QDir); a precompiled header parses them
# once per kind of target instead of once per file. A precompiled header serves only files
# compiled with the flags it was made with, so each kind (logic, windows, tests) has its own,
# made by a small target of that kind, and the targets of that kind reuse it.
# On by default with clang, the compiler of the test build, where it saves most of the parsing.
# Off by default with gcc: its precompiled header of these headers takes nearly as long to load
# as the headers take to parse, and comes out different at every build, so that a compiler
# cache (ccache) would find no file compiled before. OFF compiles each file on its own, e.g. to
# check that a file includes what it uses.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(_pch_default ON)
else()
  set(_pch_default OFF)
endif()
option(KALVIX_PRECOMPILED_HEADERS "Precompiled Qt, standard and test headers" ${_pch_default})

# The logic half's headers (no widgets: a widget header must not build there).
set(KALVIX_PCH_LOGIC
  <algorithm> <array> <chrono> <cmath> <cstring> <functional> <limits> <memory> <optional>
  <span> <string> <utility> <vector>
  <QByteArray> <QColor> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash>
  <QImage> <QList> <QLocale> <QMap> <QObject> <QPainter> <QString> <QStringList> <QVariant>)
set(KALVIX_PCH_UI ${KALVIX_PCH_LOGIC}
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGridLayout> <QGroupBox>
  <QHBoxLayout> <QHeaderView> <QLabel> <QLineEdit> <QMenu> <QPlainTextEdit> <QPointer>
  <QPushButton> <QRadioButton> <QTabWidget> <QTableWidget> <QTimer> <QTreeWidget>
  <QVBoxLayout> <QWidget>)
set(KALVIX_PCH_TEST ${KALVIX_PCH_UI} <gtest/gtest.h> <QElapsedTimer> <QTemporaryDir>)

# kalvix_pch_kind(<kind> HEADERS <headers...> LINK <targets...> OPTIONS <compile options...>)
# Makes the precompiled header of one kind of target: LINK and OPTIONS as that kind's targets
# have them (the directory's options, such as the sanitizers, come by themselves).
function(kalvix_pch_kind kind)
  cmake_parse_arguments(K "" "" "HEADERS;LINK;OPTIONS" ${ARGN})
  # The kind's targets compile with its options, with or without the precompiled header.
  set_property(GLOBAL PROPERTY KALVIX_PCH_OPTIONS_${kind} ${K_OPTIONS})
  if(NOT KALVIX_PRECOMPILED_HEADERS)
    return()
  endif()
  set(_stub "${CMAKE_BINARY_DIR}/pch/${kind}.cpp")
  file(CONFIGURE OUTPUT "${_stub}" CONTENT "// Makes the precompiled header of the ${kind} targets.\n")
  add_library(kalvix_pch_${kind} OBJECT "${_stub}")
  set_target_properties(kalvix_pch_${kind} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  target_link_libraries(kalvix_pch_${kind} PRIVATE ${K_LINK})
  target_compile_options(kalvix_pch_${kind} PRIVATE ${K_OPTIONS})
  target_precompile_headers(kalvix_pch_${kind} PRIVATE ${K_HEADERS})
endfunction()

# kalvix_use_pch(<kind> <targets...>): those targets compile with that kind's options and header.
function(kalvix_use_pch kind)
  get_property(_options GLOBAL PROPERTY KALVIX_PCH_OPTIONS_${kind})
  foreach(_t IN LISTS ARGN)
    target_compile_options(${_t} PRIVATE ${_options})
    if(KALVIX_PRECOMPILED_HEADERS)
      target_precompile_headers(${_t} REUSE_FROM kalvix_pch_${kind})
    endif()
  endforeach()
endfunction()
