# Makes the one object of libtaramil2dec.a: the decoding library's objects and the members
# of the engine's archive they need, linked into one relocatable object, in which every
# defined name but the taramil2dec_ functions is made local. A program linked with the
# archive then meets no name of the engine's (MPEG_*, taramil:: or the C++ library's
# templates instantiated in it) beside its own, as with the shared library.
#   cmake -DLINKER=ld -DNM=nm -DOBJCOPY=objcopy -DOUTPUT=FILE.o
#         -DOBJECTS="a.o;b.o" -DARCHIVES="lib.a" -P localize_decoder_archive.cmake
cmake_minimum_required(VERSION 3.22)
foreach(var LINKER NM OBJCOPY OUTPUT OBJECTS ARCHIVES)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " shown)
    message(FATAL_ERROR "${shown} failed (${rc}):\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

set(merged "${OUTPUT}.merged.o")
set(weakened "${OUTPUT}.weakened.o")
# The archives' members are taken as a program's link takes them: those the objects need.
run("${LINKER}" -r -o "${merged}" ${OBJECTS} ${ARCHIVES})
# objcopy makes no name of the GNU "unique" binding local (inline variables, static
# locals of inline functions): they are made weak first.
run("${NM}" --defined-only "${merged}")
string(REGEX MATCHALL "[^\n]+ u [^\n]+" unique "${output}")
set(weaken "")
foreach(line IN LISTS unique)
  string(REGEX REPLACE ".* u " "" name "${line}")
  list(APPEND weaken "--weaken-symbol=${name}")
endforeach()
run("${OBJCOPY}" ${weaken} "${merged}" "${weakened}")
run("${OBJCOPY}" --wildcard "--keep-global-symbol=taramil2dec_*" "${weakened}" "${OUTPUT}")
file(REMOVE "${merged}" "${weakened}")
