# Installs the build into a fresh prefix and checks the tree: exactly the files a
# driver developer needs (nothing of the tests, benchmarks or generator), the shared
# library's SONAME and exports, and installed programs that find the installed module.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${err}")
endif()

set(expected
  ${BINDIR}/dotgen
  ${DATADIR}/cups/mime/dotgen.types
  ${DATADIR}/dotgen/dottab.res
  ${DATADIR}/dotgen/dottab.sums
  ${DATADIR}/ppd/dotgen/dotgen.ppd
  ${FILTERDIR}/rastertodotgen
  ${INCLUDEDIR}/dotgen/dotgen.h
  ${LIBDIR}/cmake/dotgen/dotgenConfig.cmake
  ${LIBDIR}/cmake/dotgen/dotgenConfigVersion.cmake
  ${LIBDIR}/cmake/dotgen/dotgenTargets-relwithdebinfo.cmake
  ${LIBDIR}/cmake/dotgen/dotgenTargets.cmake
  ${LIBDIR}/dotgen/dottab.sums
  ${LIBDIR}/dotgen/libdottab.so
  ${LIBDIR}/libdotgen.a
  ${LIBDIR}/libdotgen.so
  ${LIBDIR}/libdotgen.so.1
  ${LIBDIR}/libdotgen.so.1.0.0
  ${LIBDIR}/pkgconfig/dotgen.pc
  ${MANDIR}/man1/dotgen.1
  ${MANDIR}/man3/dotgen.3
  ${MANDIR}/man8/rastertodotgen.8)
# The output profiles the build wrote, under CUPS's profile folder; the PPD names them
# for Ghostscript (the two-bit settings' ones; one-bit rows have no qualifier of their
# own), each of its names one of them.
file(GLOB written RELATIVE ${BUILD}/tools/profiles ${BUILD}/tools/profiles/*.icc)
if(NOT written)
  message(FATAL_ERROR "the build wrote no output profile files")
endif()
foreach(name IN LISTS written)
  list(APPEND expected ${DATADIR}/cups/profiles/dotgen/${name})
endforeach()
file(STRINGS ${PREFIX}/${DATADIR}/ppd/dotgen/dotgen.ppd icc_lines REGEX "^\\*cupsICCProfile ")
if(NOT icc_lines)
  message(FATAL_ERROR "the installed PPD names no output profile")
endif()
foreach(line IN LISTS icc_lines)
  set(at -1)
  if(line MATCHES "\"dotgen/([^\"]+)\"$")
    list(FIND written "${CMAKE_MATCH_1}" at)
  endif()
  if(at LESS 0)
    message(FATAL_ERROR "the PPD names a profile that is not installed: ${line}")
  endif()
endforeach()
file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE ${PREFIX} ${PREFIX}/*)
# The targets file is named after the build type.
list(TRANSFORM found REPLACE "dotgenTargets-[a-z]+\\.cmake$" "dotgenTargets-relwithdebinfo.cmake")
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  string(REPLACE ";" "\n  " f "${found}")
  string(REPLACE ";" "\n  " e "${expected}")
  message(FATAL_ERROR "installed files:\n  ${f}\nexpected:\n  ${e}")
endif()

execute_process(COMMAND ${READELF} -d ${PREFIX}/${LIBDIR}/libdotgen.so.1.0.0
  OUTPUT_VARIABLE dynamic)
if(NOT dynamic MATCHES "Library soname: \\[libdotgen\\.so\\.1\\]")
  message(FATAL_ERROR "libdotgen.so.1.0.0 lacks the SONAME libdotgen.so.1:\n${dynamic}")
endif()

execute_process(COMMAND ${NM} -D --defined-only ${PREFIX}/${LIBDIR}/libdotgen.so
  OUTPUT_VARIABLE symbols)
string(REGEX MATCHALL "[TtDdBbRr] [A-Za-z_0-9]+" entries "${symbols}")
list(TRANSFORM entries REPLACE "^. " "")
list(SORT entries)
set(exports HalftoneOutColorNum HalftoneOutColorOrder HalftonePageEnd Halftone VuveEnd
  VuveGetE3Slut VuveInit VuveWorkSize _A_HalftoneOutColorNum_4 _A_HalftoneOutColorOrder_16
  _A_HalftonePageEnd_4 _A_Halftone_44 _A_VuveEnd_4 _A_VuveGetE3Slut_20 _A_VuveInit_12
  _A_VuveWorkSize_4)
list(SORT exports)
if(NOT entries STREQUAL exports)
  message(FATAL_ERROR "installed libdotgen.so exports ${entries}, not ${exports}")
endif()

# The installed host and filter find the installed data module with no option.
execute_process(COMMAND ${PREFIX}/${BINDIR}/dotgen settings
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0 OR NOT out MATCHES "data module ${PREFIX}/[^\n]*libdottab\\.so\n"
   OR NOT out MATCHES "16 rows")
  message(FATAL_ERROR "installed dotgen settings (${result}): ${out}${err}")
endif()
execute_process(COMMAND ${PREFIX}/${FILTERDIR}/rastertodotgen 1 user title 1 ""
  INPUT_FILE /dev/null RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(result EQUAL 0 OR NOT err STREQUAL "ERROR: the input is not a CUPS raster\n")
  message(FATAL_ERROR "installed rastertodotgen on empty input (${result}): ${err}")
endif()
