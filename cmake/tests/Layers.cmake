# The top-level folders are layers, bottom up; a source file outside tests/ includes headers of its own layer
# and of those below it only. Run as: cmake -DPOS_SOURCE_DIR=<checkout> -P Layers.cmake
cmake_minimum_required(VERSION 3.25)

# Layer rank of each top-level folder; folders of one rank may use each other.
set(ranks platform=0 common=1 protocol=2 reader=3 app=4 accounts=5 payment=5 features=5 sim=6 main=7)

function(layer_rank path out)
  string(REGEX MATCH "^[^/]+" top "${path}")
  set(rank "")
  foreach(entry IN LISTS ranks)
    string(REPLACE "=" ";" pair "${entry}")
    list(GET pair 0 name)
    if(name STREQUAL top)
      list(GET pair 1 rank)
    endif()
  endforeach()
  set(${out} "${rank}" PARENT_SCOPE)
endfunction()

set(failures 0)
file(GLOB_RECURSE sources RELATIVE ${POS_SOURCE_DIR}
     ${POS_SOURCE_DIR}/platform/*.h ${POS_SOURCE_DIR}/platform/*.cpp
     ${POS_SOURCE_DIR}/common/*.h ${POS_SOURCE_DIR}/common/*.cpp
     ${POS_SOURCE_DIR}/protocol/*.h ${POS_SOURCE_DIR}/protocol/*.cpp
     ${POS_SOURCE_DIR}/reader/*.h ${POS_SOURCE_DIR}/reader/*.cpp
     ${POS_SOURCE_DIR}/app/*.h ${POS_SOURCE_DIR}/app/*.cpp
     ${POS_SOURCE_DIR}/accounts/*.h ${POS_SOURCE_DIR}/accounts/*.cpp
     ${POS_SOURCE_DIR}/payment/*.h ${POS_SOURCE_DIR}/payment/*.cpp
     ${POS_SOURCE_DIR}/features/*.h ${POS_SOURCE_DIR}/features/*.cpp
     ${POS_SOURCE_DIR}/sim/*.h ${POS_SOURCE_DIR}/sim/*.cpp
     ${POS_SOURCE_DIR}/main/*.h ${POS_SOURCE_DIR}/main/*.cpp)
foreach(source IN LISTS sources)
  if(source MATCHES "/tests/")
    continue()
  endif()
  layer_rank("${source}" own)
  file(STRINGS ${POS_SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z]+/")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "\"([^\"]+)\"" unused "${line}")
    set(header "${CMAKE_MATCH_1}")
    layer_rank("${header}" used)
    if(NOT used STREQUAL "" AND used GREATER own)
      message(SEND_ERROR "${source} includes ${header}, a layer above its own")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()

# The entry point's headers (the one module list) are for the entry point and the console's demo sessions.
file(GLOB_RECURSE all RELATIVE ${POS_SOURCE_DIR} ${POS_SOURCE_DIR}/*.h ${POS_SOURCE_DIR}/*.cpp)
foreach(source IN LISTS all)
  if(source MATCHES "^(main|sim/console)/" OR source MATCHES "^build")
    continue()
  endif()
  file(STRINGS ${POS_SOURCE_DIR}/${source} uses REGEX "#[ \t]*include[ \t]+\"main/")
  if(uses)
    message(SEND_ERROR "${source} includes the entry point's headers")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) across the layers")
endif()
