# The data modules of the Windows build: dottab.dll and dottab_ext.dll, resource-only
# libraries compiled by windres from the resource scripts that the generator writes
# beside dottab.res and dottab_ext.res.
#
# The generator is a program of the build machine (it needs Little CMS): by default a
# host build of this project made on the way; DOTTAB_HOST_GENERATOR names one that
# is already built.
include(${CMAKE_CURRENT_LIST_DIR}/host_generator.cmake)

set(out ${CMAKE_CURRENT_BINARY_DIR})
add_custom_command(
  OUTPUT ${out}/dottab.res ${out}/dottab.rc ${out}/dottab_ext.res ${out}/dottab_ext.rc
  COMMAND ${DOTTAB_GENERATOR} ${out}/dottab.res ${out}/dottab_ext.res
  DEPENDS ${DOTTAB_GENERATOR_TARGET} ${DOTTAB_GENERATOR}
  COMMENT "Generating the data modules and their resource scripts"
  VERBATIM)

# A library of resources only: no entry point, no runtime, nothing imported.
function(dottab_dll target script)
  set(object ${out}/${target}_rc.obj)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_RC_COMPILER} -O coff -i ${script} -o ${object}
    WORKING_DIRECTORY ${out}
    DEPENDS ${script}
    COMMENT "Compiling the resources of ${target}.dll"
    VERBATIM)
  set_source_files_properties(${object} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
  add_library(${target} SHARED ${object})
  set_target_properties(${target} PROPERTIES PREFIX "" LINKER_LANGUAGE C
                                             LINK_OPTIONS "-nostdlib;-Wl,-e,0")
endfunction()
dottab_dll(dottab ${out}/dottab.rc)
dottab_dll(dottab_ext ${out}/dottab_ext.rc)
