# Builds what the Windows zip ships a second time, in a folder of its own
# (WORK) from the same sources, makes its zip and compares it byte for byte
# with the zip of the build under test (ZIP): a user must be able to check
# a downloaded zip against a rebuild. Only the library and brindlex-dump are
# built. When the zips differ, names the files inside that differ.
# -DCMAKE=<cmake> -DCPACK=<cpack> -DSOURCE=<the project's source folder>
# -DGENERATOR=<CMake generator> -DTOOLCHAIN=<toolchain file>
# -DBUILD_TYPE=<the build's configuration> -DWORK=<scratch folder>
# -DNAME=<package file name, no .zip> -DZIP=<the zip to compare with>
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
endfunction()

set(build ${WORK}/build)
run("configuring the second build"
  ${CMAKE} -S ${SOURCE} -B ${build} -G ${GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    -DBRINDLEX_BUILD_TESTS=OFF -DBRINDLEX_BUILD_BENCHMARKS=OFF -DBRINDLEX_BUILD_TOOLS=ON)
run("the second build" ${CMAKE} --build ${build} --parallel 2)
run("cpack in the second build" ${CPACK} -G ZIP --config ${build}/CPackConfig.cmake -B ${WORK}/package)
set(rebuilt ${WORK}/package/${NAME}.zip)

execute_process(COMMAND ${CMAKE} -E compare_files ${ZIP} ${rebuilt} RESULT_VARIABLE differs)
if(NOT differs)
  message(STATUS "${NAME}.zip is the same bytes from ${build}")
  return()
endif()
foreach(side first second)
  file(MAKE_DIRECTORY ${WORK}/${side})
endforeach()
execute_process(COMMAND ${CMAKE} -E tar xf ${ZIP} WORKING_DIRECTORY ${WORK}/first)
execute_process(COMMAND ${CMAKE} -E tar xf ${rebuilt} WORKING_DIRECTORY ${WORK}/second)
file(GLOB_RECURSE files RELATIVE ${WORK}/first ${WORK}/first/*)
set(different)
foreach(file IN LISTS files)
  execute_process(COMMAND ${CMAKE} -E compare_files ${WORK}/first/${file} ${WORK}/second/${file}
                  RESULT_VARIABLE file_differs)
  if(file_differs)
    list(APPEND different ${file})
  endif()
endforeach()
message(FATAL_ERROR "${ZIP} and ${rebuilt} differ; inside: ${different}")
