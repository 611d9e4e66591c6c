# scripts/fuzz runs a target only by its exact name from the fuzz build's list: a pattern, a part or an
# anchored form of a name is refused (exit 2, "no fuzz target") before anything is built. The script runs
# against a stand-in fuzz build (a target list and a target program that says it ran) with stand-ins for the
# package check and for cmake, so that no compiler or package is needed.
# Usage: cmake -DPOS_SOURCE_DIR=<checkout> -DPOS_WORK_DIR=<scratch folder> -P FuzzScriptName.cmake
set(work ${POS_WORK_DIR})
file(REMOVE_RECURSE ${work})
set(bin ${work}/bin)
set(build ${work}/build)
file(MAKE_DIRECTORY ${bin} ${build}/fuzz)

# cmake: a build is recorded; configuring does nothing, or with STUB_LIST rewrites that target list as a
# configure does, in place and not at once, noting in STUB_LIST.log when it begins and ends.
file(WRITE ${bin}/cmake [=[#!/bin/sh
for a in "$@"; do
  if [ "$a" = --build ]; then echo "built: $*" >>"$STUB_LOG"; exit 0; fi
done
if [ -n "$STUB_LIST" ]; then
  echo begin >>"$STUB_LIST.log"
  : >"$STUB_LIST"
  sleep 0.5
  printf 'alpha_one\nbeta_two\n' >"$STUB_LIST"
  echo end >>"$STUB_LIST.log"
fi
exit 0
]=])
file(WRITE ${bin}/dpkg-query "#!/bin/sh\necho 'install ok installed'\n")
file(WRITE ${build}/fuzz/targets.txt "alpha_one\nbeta_two\n")
file(WRITE ${build}/fuzz/fuzz_alpha_one "#!/bin/sh\necho 'ran alpha_one'\n")
file(CHMOD ${bin}/cmake ${bin}/dpkg-query ${build}/fuzz/fuzz_alpha_one
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE)

set(failures "")
# name | exit status | text the output holds
set(cases
  "alpha_one|0|ran alpha_one"
  ".*|2|no fuzz target"
  "alpha.one|2|no fuzz target"
  "alpha_.*|2|no fuzz target"
  "^alpha_one$|2|no fuzz target"
  "alpha_on|2|no fuzz target"
  "[ab]lpha_one|2|no fuzz target"
  "alpha_one\nnone|2|no fuzz target"
  "none\nalpha_one|2|no fuzz target"
  "alpha_one\n|2|no fuzz target")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 expected)
  list(GET fields 2 text)
  set(log ${work}/build.log)
  file(REMOVE ${log})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "PATH=${bin}:$ENV{PATH}" POS_BUILD_DIR=${build} STUB_LOG=${log}
            bash ${POS_SOURCE_DIR}/scripts/fuzz ${name}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}${err}" "${text}" at)
  if(NOT status STREQUAL expected OR at EQUAL -1)
    list(APPEND failures "\"${name}\": exit ${status} (expected ${expected}), output: ${out}${err}")
  endif()
  if(NOT expected EQUAL 0 AND EXISTS ${log})
    list(APPEND failures "\"${name}\": refused, yet a build was started")
  endif()
endforeach()

# Three runs at once on one build folder, each configuring it (which rewrites the list another one reads):
# each takes the valid name.
set(log ${work}/build.log)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "PATH=${bin}:$ENV{PATH}" POS_BUILD_DIR=${build} STUB_LOG=${log}
          STUB_LIST=${build}/fuzz/targets.txt
          bash -c "for i in 1 2 3; do bash '${POS_SOURCE_DIR}/scripts/fuzz' alpha_one & done
                   status=0; for i in 1 2 3; do wait -n || status=1; done; exit $status"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  list(APPEND failures "three runs side by side: one refused the name or failed: ${out}${err}")
endif()
# Their configures took turns: no list was rewritten while another run might read it.
file(STRINGS ${build}/fuzz/targets.txt.log turns)
if(NOT turns STREQUAL "begin;end;begin;end;begin;end")
  list(APPEND failures "three runs side by side configured at once: ${turns}")
endif()

if(failures)
  list(JOIN failures "\n" lines)
  message(FATAL_ERROR "scripts/fuzz takes a name it should refuse:\n${lines}")
endif()
