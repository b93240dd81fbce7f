# Builds the consumer program against the installed tree in PREFIX, found through
# pkg-config (KIND pkgconfig) or find_package (KIND cmake), and runs it on the
# installed data module.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(run_consumer program image)
  execute_process(COMMAND ${program} ${image}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0 OR NOT out STREQUAL "ok\n")
    message(FATAL_ERROR "${program} (${result}): ${out}${err}")
  endif()
endfunction()

if(KIND STREQUAL "pkgconfig")
  find_program(PKG_CONFIG pkg-config REQUIRED)
  set(ENV{PKG_CONFIG_PATH} ${PREFIX}/${LIBDIR}/pkgconfig)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs dotgen
    RESULT_VARIABLE result OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${PKG_CONFIG} --variable=moduleimage dotgen
    OUTPUT_VARIABLE image OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0 OR NOT EXISTS ${image})
    message(FATAL_ERROR "pkg-config does not describe the tree: ${flags} / ${image}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # pkg-config's flags alone: their rpath must let the program start.
  execute_process(COMMAND ${CC} -std=c99 -Wall -Werror ${SOURCE}/consumer.c ${flags}
                          -o ${WORK}/consumer
    RESULT_VARIABLE result ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the consumer does not build with pkg-config's flags ${flags}: ${err}")
  endif()
  run_consumer(${WORK}/consumer ${image})
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G Ninja
                          -DCMAKE_C_COMPILER=${CC} -DCMAKE_PREFIX_PATH=${PREFIX}
                          -DCMAKE_C_FLAGS=-Werror
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "find_package(dotgen) fails: ${out}${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the consumer does not build against dotgen::dotgen: ${out}${err}")
  endif()
  file(READ ${WORK}/module_image.txt image)
  if(NOT image MATCHES "^${PREFIX}/")
    message(FATAL_ERROR "dotgen_MODULE_IMAGE ${image} lies outside the tree")
  endif()
  run_consumer(${WORK}/consumer ${image})
  run_consumer(${WORK}/consumer_static ${image})
endif()
