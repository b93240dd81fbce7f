# Checks libdottab: exports exactly dottab_module (read-only data), holds no
# executable section and needs no other library.
#   cmake -DLIBRARY=... -DNM=... -DREADELF=... -P check_library.cmake
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(STRIP "${symbols}" symbols)
if(NOT symbols MATCHES "^[0-9a-f]+ R dottab_module$")
  message(FATAL_ERROR "exports other than the data symbol dottab_module:\n${symbols}")
endif()
execute_process(COMMAND ${READELF} -S -W ${LIBRARY} OUTPUT_VARIABLE sections)
string(REPLACE "\n" ";" lines "${sections}")
foreach(line ${lines})
  # Section lines: [Nr] Name Type Address Off Size ES Flg ...; X in Flg is code.
  if(line MATCHES "^ *\\[ *[0-9]+\\] +([^ ]+) +[A-Z_]+ +[0-9a-f]+ +[0-9a-f]+ +([0-9a-f]+) +[0-9a-f]+ +([A-Z]*X[A-Z]*) ")
    set(name ${CMAKE_MATCH_1})
    if(NOT CMAKE_MATCH_2 MATCHES "^0+$")
      message(FATAL_ERROR "executable section ${name} in ${LIBRARY}")
    endif()
  endif()
endforeach()
execute_process(COMMAND ${READELF} -d -W ${LIBRARY} OUTPUT_VARIABLE dynamic)
if(dynamic MATCHES "NEEDED")
  message(FATAL_ERROR "${LIBRARY} links against other libraries:\n${dynamic}")
endif()
message(STATUS "${LIBRARY}: data symbol only, no code")
