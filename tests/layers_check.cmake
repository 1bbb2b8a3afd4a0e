# cmake -DSOURCES=<src folder> -P layers_check.cmake
# The layers the program's file handling stands in, as docs/GUIDE.md describes them: a file of a
# lower layer includes no header of a layer above it, so that it can call nothing there (the words
# of a data file never call back into a save, an open or a move they tell of). Fails naming every
# include that reaches up.
cmake_minimum_required(VERSION 3.25)

# Each rule: the files (a glob under SOURCES), and what their includes may not name (a regular
# expression); the file's own header is always allowed.
set(_files
  "platform/file_identity.*"
  "platform/held_folder.*"
  "platform/file_modes.*"
  "datafiles/data_folders.*"
  "datafiles/safe_update_result.h"
  "datafiles/data_file_words*"
  "datafiles/data_file_moves.*")
set(_above_routes "datafiles/(safe_update\\.h|records/|multichannel/|singletrace/|annotations/|ui/)")
set(_refused
  "^(platform|datafiles|shell)/"
  "^(platform/jet/|platform/folder_moves|datafiles/|shell/)"
  "^(platform/jet/|platform/folder_moves|datafiles/|shell/)"
  "^(datafiles/|shell/)"
  "^datafiles/"
  "^(${_above_routes}|datafiles/data_file_moves\\.h)"
  "^(${_above_routes}|datafiles/data_file_words)")

set(_found "")
list(LENGTH _files _count)
math(EXPR _last "${_count} - 1")
foreach(_i RANGE ${_last})
  list(GET _files ${_i} _glob)
  list(GET _refused ${_i} _pattern)
  file(GLOB _matched RELATIVE "${SOURCES}" "${SOURCES}/${_glob}")
  if(NOT _matched)
    message(FATAL_ERROR "No file matches ${_glob} under ${SOURCES}: the rule names a file that is gone.")
  endif()
  foreach(_file IN LISTS _matched)
    string(REGEX REPLACE "\\.(cpp|h)$" ".h" _own "${_file}")
    file(STRINGS "${SOURCES}/${_file}" _includes REGEX "^#include \"")
    foreach(_line IN LISTS _includes)
      string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" _header "${_line}")
      if(_header STREQUAL _own OR NOT _header MATCHES "${_pattern}")
        continue()
      endif()
      string(APPEND _found "\n  ${_file} includes ${_header}")
    endforeach()
  endforeach()
endforeach()
if(_found)
  message(FATAL_ERROR "Includes that reach into a layer above the file's own:${_found}")
endif()
