# Which module owns each fuzz target and benchmark: the longest module name that begins the file's name,
# whatever order the modules are listed in. Run as: cmake -DPOS_SOURCE_DIR=<checkout> -P ModuleOwnership.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../Pos.cmake)

set(failures 0)
# stem | modules in list order | owner
set(cases
  "app_web_bridge|app,common,app_web|app_web"
  "app_web_bridge|app_web,app|app_web"
  "common_plist|app,common|common"
  "app_reply|app,common,app_web|app"
  "protocol_crypto_reply|protocol,protocol_crypto|protocol_crypto"
  "protocol_crypto_reply|protocol_crypto,protocol|protocol_crypto"
  "protocol_crypto_fieldrsa|protocol,protocol_crypto,accounts|protocol_crypto"
  "protocol_reply|protocol_crypto,accounts,protocol|protocol"
  "sim_backend_envelope|sim,sim_backend|sim_backend"
  "zenta_engine_tlv|zenta_emvdevice,zenta_engine|zenta_engine"
  "appx_reply|app|"
  "unknown_thing|app,protocol|")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" fields "${c}")
  list(GET fields 0 stem)
  list(GET fields 1 modules)
  list(LENGTH fields n)
  set(expected "")
  if(n GREATER 2)
    list(GET fields 2 expected)
  endif()
  string(REPLACE "," ";" modules "${modules}")
  pos_owning_module(${stem} "${modules}" owner)
  if(NOT owner STREQUAL expected)
    message(SEND_ERROR "${stem} with modules ${modules}: owner '${owner}', expected '${expected}'")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

# Every fuzz target and benchmark of the checkout has an owning module.
pos_known_modules(${POS_SOURCE_DIR} known)
file(GLOB files ${POS_SOURCE_DIR}/fuzz/*.cpp ${POS_SOURCE_DIR}/bench/*.cpp)
foreach(f IN LISTS files)
  get_filename_component(stem ${f} NAME_WE)
  if(stem STREQUAL "ReplayMain")
    continue()
  endif()
  pos_owning_module(${stem} "${known}" owner)
  if(owner STREQUAL "")
    message(SEND_ERROR "${f} belongs to no module (modules: ${known})")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} ownership check(s) failed")
endif()
