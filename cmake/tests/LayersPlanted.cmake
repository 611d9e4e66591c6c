# The layer check (Layers.cmake) catches includes that reach past the layers and the modules' DEPS: in a
# copy of the checkout's module declarations (every CMakeLists.txt), each planted include below must be
# reported with its file, its line and the remedy, and the allowed ones must not be.
# Run as: cmake -DPOS_SOURCE_DIR=<checkout> -DPOS_WORK_DIR=<scratch folder> -P LayersPlanted.cmake
cmake_minimum_required(VERSION 3.25)

set(copy "${POS_WORK_DIR}/checkout")
file(REMOVE_RECURSE "${copy}")
file(GLOB lists RELATIVE ${POS_SOURCE_DIR} ${POS_SOURCE_DIR}/*/CMakeLists.txt ${POS_SOURCE_DIR}/*/*/CMakeLists.txt
     ${POS_SOURCE_DIR}/*/*/*/CMakeLists.txt ${POS_SOURCE_DIR}/*/*/*/*/CMakeLists.txt)
list(FILTER lists EXCLUDE REGEX "^build")
foreach(list_file IN LISTS lists)
  get_filename_component(folder ${list_file} DIRECTORY)
  file(COPY ${POS_SOURCE_DIR}/${list_file} DESTINATION ${copy}/${folder})
endforeach()

# Headers the plants include, empty but for what the entry point's module list brings.
foreach(header app/road/Request.h features/banking/BankingClasses.h
        features/life/LifeClasses.h reader/manager/QmPOSManager.h platform/ui/View.h
        app/AppClasses.h payment/PaymentClasses.h payment/tests/PaymentWorld.h sim/backend/BackendSim.h
        platform/foundation/testing/TestWorld.h features/mall/shop/Shop.h
        platform/device/AudioSession.h resources/Stray.h)
  file(WRITE ${copy}/${header} "#pragma once\n")
endforeach()
file(WRITE ${copy}/main/Modules.h "#pragma once\n#include \"features/life/LifeClasses.h\"\n")

# includer | include as written | what the report says after "<includer>:3: "; no report: allowed.
set(cases
  "payment/Planted.cpp|\"features/banking/BankingClasses.h\"|payment may not use features_banking, of a layer above its own"
  "app/road/Planted.cpp|\"app/AppClasses.h\"|app_road may not use app, which uses app_road"
  "app/road/tests/Planted_test.cpp|\"payment/PaymentClasses.h\"|belongs to payment, outside the DEPS and TEST_DEPS of app_road: add payment to the TEST_DEPS of app_road in app/road/CMakeLists.txt"
  "features/mall/shop/Planted.cpp|\"features/life/LifeClasses.h\"|features_mall may not use features_life, a folder beside its own in its layer"
  "reader/corva/Planted.cpp|\"reader/manager/QmPOSManager.h\"|corva may not use reader_manager, which uses corva"
  "platform/foundation/Planted.cpp|\"platform/ui/View.h\"|foundation may not use ui, which uses foundation"
  "protocol/Planted.cpp|<app/AppClasses.h>|<app/AppClasses.h> (app/AppClasses.h) belongs to app, outside the DEPS of protocol: protocol may not use app, of a layer above its own"
  "common/Planted.cpp|\"../app/AppClasses.h\"|\"../app/AppClasses.h\" (app/AppClasses.h) belongs to app, outside the DEPS of common: common may not use app"
  "reader/zf200/arq/Planted.cpp|\"platform/device/AudioSession.h\"|belongs to device, outside the DEPS of zf200_arq: add device to the DEPS of zf200_arq in reader/zf200/arq/CMakeLists.txt"
  "reader/corva/tests/Planted_test.cpp|\"payment/PaymentClasses.h\"|belongs to payment, outside the DEPS and TEST_DEPS of corva: add payment to the TEST_DEPS of corva in reader/corva/CMakeLists.txt"
  "payment/PlantedWorld.cpp|\"payment/tests/PaymentWorld.h\"|is a test's or the entry point's header, which only tests include"
  "sim/console/Planted.cpp|\"main/Modules.h\"|is a test's or the entry point's header, which only tests include"
  "common/PlantedSupport.cpp|\"platform/foundation/testing/TestWorld.h\"|is test support, which only tests include"
  "payment/tests/Planted_test.cpp|\"main/Modules.h\"|includes headers of features_life, outside the DEPS and TEST_DEPS of payment: add features_life to the TEST_DEPS of payment"
  "features/tests/PlantedStray_test.cpp|\"resources/Stray.h\"|\"resources/Stray.h\" belongs to no module"
  "features/life/Planted.cpp|\"app/road/Request.h\"|"
  "features/banking/Planted.cpp|<payment/PaymentClasses.h>|"
  "features/mall/shop/PlantedSibling.cpp|\"Shop.h\"|"
  "payment/tests/PlantedBackend_test.cpp|\"sim/backend/BackendSim.h\"|"
  "features/tests/Planted_test.cpp|\"main/Modules.h\"|"
  "features/tests/PlantedSupport_test.cpp|\"platform/foundation/testing/TestWorld.h\"|")
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" fields "${c}")
  list(GET fields 0 includer)
  list(GET fields 1 written)
  file(WRITE ${copy}/${includer} "// A planted include.\n\n#include ${written}\n")
endforeach()
# A module that uses one of a layer above its own, and two that would use each other.
file(APPEND ${copy}/accounts/CMakeLists.txt "target_link_libraries(accounts PUBLIC payment)\n")
file(APPEND ${copy}/platform/device/CMakeLists.txt "target_link_libraries(device PUBLIC ui)\n")

execute_process(COMMAND ${CMAKE_COMMAND} -DPOS_SOURCE_DIR=${copy} -P ${CMAKE_CURRENT_LIST_DIR}/Layers.cmake
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(APPEND out "${err}")
set(failures 0)
if(result EQUAL 0)
  message(SEND_ERROR "the layer check passed a copy with planted includes")
  math(EXPR failures "${failures} + 1")
endif()
foreach(c IN LISTS cases)
  string(REPLACE "|" ";" fields "${c}")
  list(GET fields 0 includer)
  list(GET fields 2 expected)
  string(FIND "${out}" "${includer}:3: " reported)
  if(expected STREQUAL "")
    if(NOT reported EQUAL -1)
      message(SEND_ERROR "the layer check reports the allowed include of ${includer}")
      math(EXPR failures "${failures} + 1")
    endif()
  else()
    string(REGEX MATCH "${includer}:3: [^\n]*" line "${out}")
    string(FIND "${line}" "${expected}" found)
    if(found EQUAL -1)
      message(SEND_ERROR "the layer check does not report ${includer}:3 as \"...${expected}...\"")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
foreach(expected
    "accounts/CMakeLists.txt: accounts (accounts/) DEPS payment (payment/), of a layer above its own"
    "platform/device/CMakeLists.txt: device and ui use each other through their DEPS")
  string(FIND "${out}" "${expected}" found)
  if(found EQUAL -1)
    message(SEND_ERROR "the layer check does not report \"${expected}\"")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} planted use(s) not caught as expected; the layer check said:\n${out}")
endif()
file(REMOVE_RECURSE "${POS_WORK_DIR}")
