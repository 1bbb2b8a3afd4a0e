# cmake -DWORK=<folder> -DCOMPILER=<C++ compiler> [-DBATCH_SIZE=<n>] [-DORDER=<order>] -P self_test.cmake
# The batches' check on targets of files written for it (this folder's CMakeLists.txt), with
# the batches of the build that runs it: a target whose files the compiler refuses joined in
# one order or the other does not build, whatever its own batches; one whose files share no
# name builds, and its check is not run again while they stay as they are.
cmake_minimum_required(VERSION 3.25)

# target|outcome
set(cases
  # A logging category of one name in two files, made by a macro.
  "logging|fails"
  # A macro of one file rewrites the name of the other's constant only where it comes first:
  # first.cpp's when the files are joined by name, second.cpp's when reversed.
  "macro_first|fails"
  "macro_last|fails"
  "apart|builds"
  # A file kept out of the batches (compiled alone) meets no other file's names.
  "kept_out|builds")

if(NOT DEFINED BATCH_SIZE)
  set(BATCH_SIZE 8)
endif()
set(build "${WORK}/unity_check")
file(REMOVE_RECURSE "${build}")
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_CURRENT_LIST_DIR}" -B "${build}" -G Ninja
                        "-DCMAKE_CXX_COMPILER=${COMPILER}" "-DKALVIX_UNITY_BATCH_SIZE=${BATCH_SIZE}"
                        "-DKALVIX_UNITY_ORDER=${ORDER}"
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the files written for the check did not configure:\n${out}")
endif()

set(wrong "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 target)
  list(GET fields 1 expected)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" --target ${target} -- -j2
                  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(code EQUAL 0)
    set(outcome builds)
  elseif(out MATCHES "(first|second)\\.cpp:[0-9]+:[0-9]+: error: ")
    # Refused by the compiler for what the files hold, not by anything of the check's own.
    set(outcome fails)
  else()
    set(outcome "fails otherwise")
  endif()
  message(STATUS "${target}: ${outcome}")
  if(NOT outcome STREQUAL expected)
    string(APPEND wrong "${target} ${outcome}, where it ${expected}:\n${out}\n")
  endif()
endforeach()

execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" --target apart
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT code EQUAL 0 OR NOT out MATCHES "no work to do")
  string(APPEND wrong "apart's check runs again with nothing changed:\n${out}\n")
endif()
if(wrong)
  message(FATAL_ERROR "${wrong}")
endif()
