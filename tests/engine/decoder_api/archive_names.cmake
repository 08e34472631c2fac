# The archive libtaramil2dec.a defines the taramil2dec_ functions and no other name for a
# program to meet (the engine's objects inside, MPEG_* among them, are local to it).
#   cmake -DNM=nm -DARCHIVE=libtaramil2dec.a -DDECLARED=N -P archive_names.cmake
execute_process(COMMAND "${NM}" -g --defined-only "${ARCHIVE}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE symbols ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm ${ARCHIVE} failed: ${err}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [A-Za-z] [^\n]+" defined "${symbols}")
set(count 0)
foreach(line IN LISTS defined)
  string(REGEX REPLACE "^[0-9a-f]+ [A-Za-z] " "" name "${line}")
  if(NOT name MATCHES "^taramil2dec_")
    message(FATAL_ERROR "${ARCHIVE} defines ${name}")
  endif()
  math(EXPR count "${count} + 1")
endforeach()
if(NOT count EQUAL DECLARED)
  message(FATAL_ERROR "${ARCHIVE} defines ${count} taramil2dec_ names, the header declares ${DECLARED}")
endif()
message(STATUS "${ARCHIVE}: ${count} names, all taramil2dec_")
