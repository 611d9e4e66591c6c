# Build helpers shared by every module folder.
#
#   pos_module(<target> [DEPS ...] [TEST_DEPS ...] [SOURCES ...])
#       A static library of the folder's *.cpp/*.c (not recursive) and, when the folder has tests/*.cpp,
#       the test executable <target>_tests registered with CTest.
#   Fuzz targets fuzz/<target>_<what>.cpp and benchmarks bench/<target>_<what>.cpp are picked up by
#   pos_module itself (seed corpus in fuzz/corpus/<target>_<what>/). A file belongs to the module with the
#   longest name that begins it (fuzz/app_web_x.cpp to app_web, not app), whatever the build order.
#   pos_fuzz(<name> SOURCE fuzz/<file>.cpp DEPS ...)
#       A libFuzzer target; in the test tree it is a replay test over fuzz/corpus/<name>/ plus a
#       fixed-seed batch of random inputs.
#   pos_bench(<name> SOURCE bench/<file>.cpp DEPS ...)
#       A Google Benchmark program.

# The layers, bottom up, by folder. A module's DEPS name modules of the layers below its own, or of its own
# folder within its layer (platform/ui uses platform/device, app uses app/road); "features/*" is one layer
# whose folders, the feature areas, stand side by side: an area uses none of the other areas; "features" above
# them holds the features' test world. A source includes headers of its own module and of its DEPS, their DEPS
# and so on; a test, fuzz target or benchmark also those of its module's TEST_DEPS. The test cmake.layers checks
# both (cmake/tests/Layers.cmake).
set(POS_LAYERS platform common protocol reader app accounts payment features/* features sim main)

macro(pos_setup_toolchain)
  find_program(POS_CCACHE ccache)
  if(POS_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${POS_CCACHE})
    # The test programs' precompiled header is cached like any object when ccache may leave out of its key
    # the macros defined before it and the date and time macros (which none of its headers use).
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros ${POS_CCACHE})
  endif()
  add_compile_options(-Wall -Wextra)
  # mold links the large test programs in a fraction of the default linker's time.
  find_program(POS_MOLD mold)
  if(POS_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
  if(POS_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
    # The sanitizers' metadata gives a position-independent test program millions of relocations, which
    # the loader applies at every start: half a second of each test's run. Fixed-address programs start
    # without them.
    add_link_options(-no-pie)
    add_compile_definitions(POS_SANITIZE=1)
  endif()
  if(POS_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
    add_compile_definitions(POS_TSAN=1)
  endif()
  if(POS_BUILD_TESTS)
    add_test(NAME cmake.module_ownership
             COMMAND ${CMAKE_COMMAND} -DPOS_SOURCE_DIR=${PROJECT_SOURCE_DIR}
                     -P ${PROJECT_SOURCE_DIR}/cmake/tests/ModuleOwnership.cmake)
    set_tests_properties(cmake.module_ownership PROPERTIES LABELS cmake)
    add_test(NAME cmake.layers
             COMMAND ${CMAKE_COMMAND} -DPOS_SOURCE_DIR=${PROJECT_SOURCE_DIR}
                     -P ${PROJECT_SOURCE_DIR}/cmake/tests/Layers.cmake)
    set_tests_properties(cmake.layers PROPERTIES LABELS cmake)
    add_test(NAME cmake.layers_planted
             COMMAND ${CMAKE_COMMAND} -DPOS_SOURCE_DIR=${PROJECT_SOURCE_DIR}
                     -DPOS_WORK_DIR=${CMAKE_BINARY_DIR}/layers_planted
                     -P ${PROJECT_SOURCE_DIR}/cmake/tests/LayersPlanted.cmake)
    set_tests_properties(cmake.layers_planted PROPERTIES LABELS cmake)
    add_test(NAME cmake.settings_secrets
             COMMAND ${CMAKE_COMMAND} -DPOS_SOURCE_DIR=${PROJECT_SOURCE_DIR}
                     -P ${PROJECT_SOURCE_DIR}/cmake/tests/SettingsSecrets.cmake)
    set_tests_properties(cmake.settings_secrets PROPERTIES LABELS cmake)
    # scripts/run's build report, with a stand-in build tool: the tenths told as they come, the closing line.
    add_test(NAME scripts.run_progress
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/tests/run_progress.sh ${PROJECT_SOURCE_DIR})
    set_tests_properties(scripts.run_progress PROPERTIES LABELS scripts)
    pos_uses_real_time(scripts.run_progress)
    # scripts/test's own flags in any order, with stand-in build and test tools.
    add_test(NAME scripts.test_arguments
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/tests/test_arguments.sh ${PROJECT_SOURCE_DIR})
    set_tests_properties(scripts.test_arguments PROPERTIES LABELS scripts)
    add_test(NAME cmake.fuzz_script_name
             COMMAND ${CMAKE_COMMAND} -DPOS_SOURCE_DIR=${PROJECT_SOURCE_DIR}
                     -DPOS_WORK_DIR=${CMAKE_BINARY_DIR}/fuzz_script_name
                     -P ${PROJECT_SOURCE_DIR}/cmake/tests/FuzzScriptName.cmake)
    set_tests_properties(cmake.fuzz_script_name PROPERTIES LABELS cmake)
  endif()
endmacro()

# The target names of every module of the checkout, built or not, read once from the pos_module() calls in
# the module folders (up to three levels deep) of source_dir.
function(pos_known_modules source_dir out)
  get_property(scanned GLOBAL PROPERTY POS_KNOWN_MODULES SET)
  if(NOT scanned)
    file(GLOB lists ${source_dir}/*/CMakeLists.txt ${source_dir}/*/*/CMakeLists.txt
         ${source_dir}/*/*/*/CMakeLists.txt)
    set(known "")
    foreach(file IN LISTS lists)
      string(FIND "${file}" "${CMAKE_BINARY_DIR}/" inBuildTree)
      if(inBuildTree EQUAL 0 AND NOT CMAKE_BINARY_DIR STREQUAL source_dir)
        continue()
      endif()
      file(STRINGS ${file} calls REGEX "^[ \t]*pos_module\\([A-Za-z0-9_]+")
      foreach(call IN LISTS calls)
        string(REGEX MATCH "pos_module\\(([A-Za-z0-9_]+)" unused "${call}")
        list(APPEND known ${CMAKE_MATCH_1})
      endforeach()
    endforeach()
    set_property(GLOBAL PROPERTY POS_KNOWN_MODULES "${known}")
  endif()
  get_property(known GLOBAL PROPERTY POS_KNOWN_MODULES)
  set(${out} "${known}" PARENT_SCOPE)
endfunction()

# The module that owns fuzz/<stem>.cpp or bench/<stem>.cpp: among `modules`, the one with the longest name
# that, followed by "_", begins the stem; empty when none does.
function(pos_owning_module stem modules out)
  set(best "")
  string(LENGTH "${best}" bestLength)
  foreach(module IN LISTS modules)
    string(FIND "${stem}" "${module}_" at)
    string(LENGTH "${module}" length)
    if(at EQUAL 0 AND length GREATER bestLength)
      set(best "${module}")
      set(bestLength ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# The checkout's absolute paths reach only the few files that need them (pos_source_paths), so that every
# other object is the same in any clone and the compiler cache hits across checkouts.
function(pos_source_paths target)
  target_compile_definitions(${target} PRIVATE
    POS_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    POS_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
endfunction()

function(pos_module name)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(APPEND srcs ${M_SOURCES})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
  if(POS_BUILD_TESTS)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    if(tests)
      add_executable(${name}_tests ${tests})
      target_link_libraries(${name}_tests PRIVATE ${name} ${M_TEST_DEPS} pos_testmain GTest::gmock)
      pos_test_batches(${name}_tests)
      list(LENGTH tests files)
      pos_test_shards(${name}_tests ${files} LABELS ${name})
    endif()
  endif()
  # fuzz/<target>_<what>.cpp and bench/<target>_<what>.cpp belong to this module unless a module with a
  # longer name (protocol_crypto beside protocol) claims them.
  pos_known_modules(${PROJECT_SOURCE_DIR} known)
  file(GLOB fuzzers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/${name}_*.cpp)
  foreach(f IN LISTS fuzzers)
    get_filename_component(stem ${f} NAME_WE)
    pos_owning_module(${stem} "${known};${name}" owner)
    if(owner STREQUAL name)
      pos_fuzz(${stem} SOURCE fuzz/${stem}.cpp DEPS ${name} ${M_TEST_DEPS})
    endif()
  endforeach()
  file(GLOB benches CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/${name}_*.cpp)
  foreach(b IN LISTS benches)
    get_filename_component(stem ${b} NAME_WE)
    pos_owning_module(${stem} "${known};${name}" owner)
    if(owner STREQUAL name)
      pos_bench(${stem} SOURCE bench/${stem}.cpp DEPS ${name} ${M_TEST_DEPS})
    endif()
  endforeach()
endfunction()

# In the sanitizer tree the sanitizers' checks make every function the compiler emits expensive. There a test
# program's files compile four to a translation unit, so that what their shared headers and GoogleTest's
# templates expand to is emitted once a batch, not once a file (a test file's own helpers are named apart from
# its neighbours' for this), with one precompiled header for GoogleTest, GoogleMock and the standard library
# (pos_test_pch). The optimised tree compiles each test file on its own, as written, which keeps every file
# standing alone.
function(pos_test_batches target)
  if(POS_SANITIZE)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 4)
    target_precompile_headers(${target} REUSE_FROM pos_test_pch)
  endif()
endfunction()

# The precompiled header the test programs share, built once (the sanitizer tree only).
function(pos_test_pch)
  if(NOT POS_SANITIZE)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/pos_test_pch.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// The precompiled header's own translation unit.\n")
  endif()
  add_library(pos_test_pch OBJECT ${source})
  target_link_libraries(pos_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(pos_test_pch PRIVATE
    <gtest/gtest.h> <gmock/gmock.h>
    <algorithm> <chrono> <cmath> <cstdint> <cstring> <deque> <filesystem> <fstream> <functional> <map>
    <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <thread> <unordered_map> <utility>
    <vector>)
endfunction()

# A test program as CTest entries <target>.<i>of<n>, each one process running a share of the program's tests
# (GoogleTest's sharding: test k runs in share k mod n), a share for about every three test files. Every test
# starting its own process would spend more on starting and on the leak check at exit than on the tests.
# The entries use a "cpu" slot (see pos_uses_cpu). One test runs alone with
#   <target> --gtest_filter=<Suite>.<Test>
function(pos_test_shards target files)
  cmake_parse_arguments(S "" "" "LABELS" ${ARGN})
  math(EXPR shards "(${files} + 2) / 3")
  foreach(i RANGE 1 ${shards})
    math(EXPR index "${i} - 1")
    add_test(NAME ${target}.${i}of${shards} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target}.${i}of${shards} PROPERTIES LABELS "${S_LABELS}"
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
    pos_uses_cpu(${target}.${i}of${shards})
  endforeach()
endfunction()

# What a test holds while it runs, so that scripts/test keeps every processor busy: a test that computes takes a
# slot of the "cpu" resource (one per processor); a test that mostly waits on the real clock (the application's
# demo scripts) takes a "realtime" slot instead, and those run beside the computing ones.
function(pos_uses_cpu)
  set_tests_properties(${ARGN} PROPERTIES RESOURCE_GROUPS "cpu:1")
endfunction()

function(pos_uses_real_time)
  set_tests_properties(${ARGN} PROPERTIES RESOURCE_GROUPS "realtime:1")
endfunction()

function(pos_fuzz name)
  cmake_parse_arguments(F "" "SOURCE" "DEPS" ${ARGN})
  if(POS_LIBFUZZER)
    set_property(GLOBAL APPEND PROPERTY POS_FUZZ_TARGETS ${name})
    add_executable(fuzz_${name} ${PROJECT_SOURCE_DIR}/${F_SOURCE})
    set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${F_DEPS})
  elseif(POS_BUILD_TESTS)
    # The replay driver, compiled once for every fuzz target. Its entry replays fuzz/corpus/<name>, which
    # must hold the target's seeds: the first target's program also shows that a missing or empty corpus
    # folder fails its replay.
    set(first_replay FALSE)
    if(NOT TARGET pos_fuzz_replay)
      add_library(pos_fuzz_replay OBJECT ${PROJECT_SOURCE_DIR}/fuzz/ReplayMain.cpp)
      set(first_replay TRUE)
    endif()
    add_executable(fuzz_${name} ${PROJECT_SOURCE_DIR}/${F_SOURCE})
    target_link_libraries(fuzz_${name} PRIVATE pos_fuzz_replay ${F_DEPS})
    add_test(NAME fuzz_replay.${name}
             COMMAND fuzz_${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS fuzz)
    pos_uses_cpu(fuzz_replay.${name})
    if(first_replay)
      # Each must end with exit 1 and say why.
      set(refused [=[out="$("$0" "$1" 2>&1)"; status=$?; echo "$out"; [ $status -eq 1 ] && case "$out" in *"$2"*) exit 0 ;; esac; exit 1]=])
      file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz/empty-corpus)
      add_test(NAME fuzz_replay.FailsWithoutItsCorpus
               COMMAND sh -c "${refused}" $<TARGET_FILE:fuzz_${name}> ${PROJECT_SOURCE_DIR}/fuzz/corpus/no-such-target
                       "no corpus folder")
      add_test(NAME fuzz_replay.FailsOnAnEmptyCorpus
               COMMAND sh -c "${refused}" $<TARGET_FILE:fuzz_${name}> ${CMAKE_BINARY_DIR}/fuzz/empty-corpus "holds no seed")
      set_tests_properties(fuzz_replay.FailsWithoutItsCorpus fuzz_replay.FailsOnAnEmptyCorpus PROPERTIES LABELS fuzz)
    endif()
  endif()
endfunction()

function(pos_bench name)
  cmake_parse_arguments(B "" "SOURCE" "DEPS" ${ARGN})
  if(POS_BUILD_BENCH)
    find_package(benchmark REQUIRED)
    add_executable(bench_${name} ${PROJECT_SOURCE_DIR}/${B_SOURCE})
    set_target_properties(bench_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    target_link_libraries(bench_${name} PRIVATE ${B_DEPS} benchmark::benchmark_main)
  endif()
endfunction()
