# Runs the generator twice into fresh files and compares both with each other and
# with the module the build made.
#   cmake -DGENERATOR=... -DBUILT=... -DWORK=... -P check_determinism.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(run a b)
  execute_process(COMMAND ${GENERATOR} ${WORK}/${run}.res RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "generation ${run} failed: ${status}")
  endif()
endforeach()
foreach(other ${WORK}/b.res ${BUILT})
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/a.res ${other}
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "${WORK}/a.res and ${other} differ")
  endif()
endforeach()
file(SIZE ${WORK}/a.res size)
message(STATUS "two generations identical to the built module (${size} bytes)")
file(REMOVE_RECURSE ${WORK})
