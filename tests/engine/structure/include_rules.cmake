# The engine's folders depend on each other one way only:
#
#   api -> decoder -> layer3, layer12 -> input, synthesis, output -> platform
#   decoder_api (the decoding library) -> decoder and below, never api
#
# Each folder may include its own headers, those of the folders below it and the public
# header; only api knows the engine record. Run as `cmake -DENGINE_DIR=... -P this-file`.
cmake_minimum_required(VERSION 3.22)
if(NOT ENGINE_DIR)
  message(FATAL_ERROR "ENGINE_DIR not given")
endif()

set(allowed_platform  platform)
set(allowed_input     input platform)
set(allowed_synthesis synthesis platform)
set(allowed_output    output platform)
set(allowed_layer3    layer3 input synthesis output platform)
set(allowed_layer12   layer12 input synthesis output platform)
set(allowed_decoder   decoder layer3 layer12 input synthesis output platform)
set(allowed_api       api decoder layer3 layer12 input synthesis output platform)
set(allowed_decoder_api decoder_api decoder layer3 layer12 input synthesis output platform)

set(violations "")
set(checked 0)
foreach(folder platform input synthesis output layer3 layer12 decoder api decoder_api)
  file(GLOB sources "${ENGINE_DIR}/${folder}/*.h" "${ENGINE_DIR}/${folder}/*.cpp")
  foreach(source ${sources})
    math(EXPR checked "${checked} + 1")
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
      if(header STREQUAL "taramil2.h" OR header STREQUAL "taramil2_decoder.h")
        continue()
      endif()
      string(REGEX MATCH "^[a-z0-9_]+/" target "${header}")
      string(REPLACE "/" "" target "${target}")
      if(target STREQUAL "" OR NOT target IN_LIST allowed_${folder})
        file(RELATIVE_PATH where "${ENGINE_DIR}" "${source}")
        list(APPEND violations "${where} includes \"${header}\"")
      endif()
    endforeach()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no engine sources found under ${ENGINE_DIR}")
endif()
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "include rule broken:\n  ${text}")
endif()
message(STATUS "${checked} engine files follow the include rule")
