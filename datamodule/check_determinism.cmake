# Runs the generator twice into fresh files and compares both runs' images with
# each other and with the modules the build made. With -DONE_RUN=ON it runs once and
# compares that run with the build's modules (the sanitizer tree, where a generation
# is several times slower).
#   cmake -DGENERATOR=... -DBUILT=... -DBUILT_EXT=... -DWORK=... -P check_determinism.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(runs a b)
# Pairs to compare: first files and, at the same places, the files they must equal.
set(firsts a.res a.res a_ext.res a_ext.res)
set(others ${WORK}/b.res ${BUILT} ${WORK}/b_ext.res ${BUILT_EXT})
if(ONE_RUN)
  set(runs a)
  set(firsts a.res a_ext.res)
  set(others ${BUILT} ${BUILT_EXT})
endif()
foreach(run ${runs})
  execute_process(COMMAND ${GENERATOR} ${WORK}/${run}.res ${WORK}/${run}_ext.res
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "generation ${run} failed: ${status}")
  endif()
endforeach()
foreach(first other IN ZIP_LISTS firsts others)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${first} ${other}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${WORK}/${first} and ${other} differ")
  endif()
endforeach()
file(SIZE ${WORK}/a.res size)
file(SIZE ${WORK}/a_ext.res ext_size)
message(STATUS "generations identical to the built modules (${size} and ${ext_size} bytes)")
file(REMOVE_RECURSE ${WORK})
