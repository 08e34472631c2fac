# Rebuilds the import library of the 32-bit taramil2.dll.
#
# The DLL exports plain names (MPEG_Init), but a 32-bit program compiled against
# taramil2.h calls the __stdcall symbols (_MPEG_Init@0). The linker's own import library
# carries the plain names only, so programs could not link against it. This one maps
# each decorated symbol to the plain export name. The byte counts come from the
# engine's compiled objects, so nothing here repeats the signatures.
#   cmake -DNM=... -DDLLTOOL=... -DOBJECTS="a.obj|b.obj" -DDEF=taramil2.def
#         -DDLL_NAME=taramil2.dll -DIMPLIB=libtaramil2.dll.a -DWORK_DIR=... -P this
foreach(var NM DLLTOOL OBJECTS DEF DLL_NAME IMPLIB WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

string(REPLACE "|" ";" objects "${OBJECTS}")
execute_process(COMMAND "${NM}" --defined-only ${objects}
                RESULT_VARIABLE rc OUTPUT_VARIABLE symbols ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed: ${err}")
endif()
string(REGEX MATCHALL " T _MPEG_[A-Za-z0-9]+@[0-9]+" decorated "${symbols}")
foreach(symbol IN LISTS decorated)
  string(REGEX REPLACE "^ T _(MPEG_[A-Za-z0-9]+)@([0-9]+)$" "\\1" name "${symbol}")
  string(REGEX REPLACE "^ T _(MPEG_[A-Za-z0-9]+)@([0-9]+)$" "\\2" bytes "${symbol}")
  set(bytes_of_${name} ${bytes})
endforeach()

# Every export of the module definition file, "Name" or "Name=Code".
file(STRINGS "${DEF}" lines REGEX "^[ \t]+MPEG_")
set(out "LIBRARY ${DLL_NAME}\nEXPORTS\n")
set(count 0)
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  string(REGEX REPLACE "^(MPEG_[A-Za-z0-9]+).*$" "\\1" name "${line}")
  set(code "${name}")
  if(line MATCHES "=(MPEG_[A-Za-z0-9]+)")
    set(code "${CMAKE_MATCH_1}")
  endif()
  if(NOT DEFINED bytes_of_${code})
    message(FATAL_ERROR "no __stdcall definition of ${code} in the engine's objects")
  endif()
  string(APPEND out "    ${name}@${bytes_of_${code}}\n")
  math(EXPR count "${count} + 1")
endforeach()

set(decorated_def "${WORK_DIR}/taramil2_stdcall.def")
file(WRITE "${decorated_def}" "${out}")
file(REMOVE "${IMPLIB}")
execute_process(COMMAND "${DLLTOOL}" --kill-at -d "${decorated_def}" -D "${DLL_NAME}" -l "${IMPLIB}"
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${DLLTOOL} failed: ${err}")
endif()
message(STATUS "import library for ${count} __stdcall entry points: ${IMPLIB}")
