# The generator as a program of the build machine, for a tree that cannot run its own
# (a 32-bit tree on a 64-bit machine, the Windows cross-build): DOTTAB_HOST_GENERATOR
# names one already built, else a host build of this project made on the way (Release,
# the generator alone). Sets DOTTAB_GENERATOR and DOTTAB_GENERATOR_TARGET.
set(DOTTAB_HOST_GENERATOR "" CACHE FILEPATH "dottab_gen of a host build to use")
if(DOTTAB_HOST_GENERATOR)
  set(DOTTAB_GENERATOR ${DOTTAB_HOST_GENERATOR})
  set(DOTTAB_GENERATOR_TARGET "")
else()
  include(ExternalProject)
  set(host_dir ${CMAKE_CURRENT_BINARY_DIR}/host-generator)
  set(DOTTAB_GENERATOR ${host_dir}/datamodule/dottab_gen)
  ExternalProject_Add(dottab_gen_host
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${host_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DDOTGEN_BENCH=OFF -DDOTGEN_TESTS=OFF
               -DDOTGEN_TOOLS=OFF
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${host_dir} --target dottab_gen
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${DOTTAB_GENERATOR})
  set(DOTTAB_GENERATOR_TARGET dottab_gen_host)
endif()
