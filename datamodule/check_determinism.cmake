# Runs the generator twice into fresh files and compares both runs' images with
# each other and with the modules the build made.
#   cmake -DGENERATOR=... -DBUILT=... -DBUILT_EXT=... -DWORK=... -P check_determinism.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(run a b)
  execute_process(COMMAND ${GENERATOR} ${WORK}/${run}.res ${WORK}/${run}_ext.res
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "generation ${run} failed: ${status}")
  endif()
endforeach()
foreach(pair "a.res;b.res" "a.res;${BUILT}" "a_ext.res;b_ext.res" "a_ext.res;${BUILT_EXT}")
  list(GET pair 0 first)
  list(GET pair 1 other)
  if(NOT IS_ABSOLUTE ${other})
    set(other ${WORK}/${other})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${first} ${other}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${WORK}/${first} and ${other} differ")
  endif()
endforeach()
file(SIZE ${WORK}/a.res size)
file(SIZE ${WORK}/a_ext.res ext_size)
message(STATUS "two generations identical to the built modules (${size} and ${ext_size} bytes)")
file(REMOVE_RECURSE ${WORK})
