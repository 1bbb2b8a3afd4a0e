# cmake -DTOOL=<kalvix_unity_names> -DWORK=<folder> -P self_test.cmake
# The check of names (unity_names.cpp) on files written for it: it reports each name that both
# clash files define, in every form they take, each that meets a name fixture.h declares, one
# that their using-directives bring in from two namespaces, and a namespace named where
# records_outer.h's and fixture.h's meet; nothing of the two files that share none.
cmake_minimum_required(VERSION 3.25)

set(expected AfterInitialisers Ch Clock Download Fixture Handler Red Row delayedType firstOf
             helper isButtonType kLimit kPair probe pump records res sharedInline square statOf
             twice)

# Runs the check on two files; `out` gets the names it reported, `rc` its exit code.
function(check out rc first second)
  file(WRITE "${WORK}/${first}.txt" "${CMAKE_CURRENT_LIST_DIR}/${first}.cpp\n${CMAKE_CURRENT_LIST_DIR}/${second}.cpp\n")
  file(WRITE "${WORK}/unity_names_headers.txt"
       "${CMAKE_CURRENT_LIST_DIR}/fixture.h\n${CMAKE_CURRENT_LIST_DIR}/records_outer.h\n")
  execute_process(COMMAND "${TOOL}" self_test "${CMAKE_CURRENT_LIST_DIR}" "${WORK}/${first}.txt"
                          "${WORK}/unity_names_headers.txt"
                  RESULT_VARIABLE code ERROR_VARIABLE report)
  message(STATUS "${first}.cpp and ${second}.cpp: exit code ${code}\n${report}")
  string(REGEX MATCHALL "\n  [^ \n]+" names "\n${report}")
  list(TRANSFORM names STRIP)
  set(${out} "${names}" PARENT_SCOPE)
  set(${rc} "${code}" PARENT_SCOPE)
endfunction()

check(names code clash_a clash_b)
list(SORT names)
list(SORT expected)
if(NOT code EQUAL 1 OR NOT names STREQUAL expected)
  message(FATAL_ERROR "clash_a.cpp and clash_b.cpp: reported (exit code ${code}) ${names}\n  instead of ${expected}")
endif()
check(names code apart_a apart_b)
if(NOT code EQUAL 0 OR names)
  message(FATAL_ERROR "apart_a.cpp and apart_b.cpp share no name, but the check reported (exit code ${code}) ${names}")
endif()
message(STATUS "the check finds each of ${expected}, and nothing where no name is shared")
