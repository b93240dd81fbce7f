# Checks dotgen.dll's export table as objdump -p shows it: the library's name, and
# exactly ordinals 1 to 16 with their names.
#   cmake -DOBJDUMP=... -DDLL=dotgen.dll -P check_exports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${status}")
endif()
# The linker writes a LIBRARY name with the extension: dotgen.dll.
if(NOT dump MATCHES "\nName[ \t]+[0-9a-f]+ dotgen\\.dll\n")
  message(FATAL_ERROR "the export directory does not name the library dotgen")
endif()
set(expected
  "1 VuveInit" "2 VuveEnd" "3 Halftone" "4 HalftonePageEnd" "5 VuveWorkSize"
  "6 HalftoneOutColorOrder" "7 HalftoneOutColorNum" "8 VuveGetE3Slut"
  "9 _A_VuveEnd@4" "10 _A_VuveGetE3Slut@20" "11 _A_VuveInit@12" "12 _A_VuveWorkSize@4"
  "13 _A_Halftone@44" "14 _A_HalftoneOutColorNum@4" "15 _A_HalftoneOutColorOrder@16"
  "16 _A_HalftonePageEnd@4")
# "[Ordinal/Name Pointer] Table" lists "[ index] name" with ordinal = index + base (1).
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[ 0-9]+\\] [^\n]+\n)+)"
       table "${dump}")
if(NOT table)
  message(FATAL_ERROR "no name table in the export directory")
endif()
set(table_rows "${CMAKE_MATCH_1}")
string(REGEX MATCH "Ordinal Base[ \t]+([0-9]+)" base_line "${dump}")
set(base ${CMAKE_MATCH_1})
string(REGEX MATCHALL "\\[[ 0-9]+\\] [^\n]+" rows "${table_rows}")
set(found "")
foreach(row IN LISTS rows)
  string(REGEX MATCH "\\[ *([0-9]+)\\] (.+)" parts "${row}")
  math(EXPR ordinal "${CMAKE_MATCH_1} + ${base}")
  list(APPEND found "${ordinal} ${CMAKE_MATCH_2}")
endforeach()
list(SORT found COMPARE NATURAL)
set(want ${expected})
list(SORT want COMPARE NATURAL)
if(NOT found STREQUAL want)
  message(FATAL_ERROR "exports differ:\n  found ${found}\n  want  ${want}")
endif()
# Every ordinal of the address table is named: 16 entries, no gap.
if(NOT dump MATCHES "Export Address Table[ \t]+0+10\n")
  message(FATAL_ERROR "the export address table does not have exactly 16 entries")
endif()
message(STATUS "dotgen.dll exports ordinals 1 to 16 by their names")
