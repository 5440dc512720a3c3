# The consumer tests, run by CTest as `cmake -D... -P run.cmake`:
#   MODE=install    cmake --install BUILD_DIR into PREFIX; checks the files
#                   EXPECT names, that HEADERS are exactly the headers under
#                   INCLUDEDIR, and the package's version file
#   MODE=cmake      the consumer project against PREFIX (find_package), which
#                   must build EXPECT_PROGRAMS
#   MODE=subdir     the consumer project with add_subdirectory(SOURCE_DIR/SUBDIR)
#   MODE=pkgconfig  consumer.c (and with ARZ, consumer_arz.c) compiled and linked
#                   with pkg-config's flags for PREFIX, shared and static
#   MODE=codec_only the project with every part but the codec off: configures
#                   with no package to be found, builds and installs the codec
#                   alone, whose shared library a C consumer links through
#                   pkg-config and ffi.c loads at run time
# Built consumers run, and must code and decode their buffer.
cmake_minimum_required(VERSION 3.25)

# pkg-config's flags for PKG_CONFIG_PATH's packages, as a list, into out.
function(pkg_config_flags out)
  execute_process(COMMAND ${PKG_CONFIG} ${ARGN} OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config ${ARGN} failed: ${err}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${out} ${flags} PARENT_SCOPE)
endfunction()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " line)
    message(FATAL_ERROR "failed (${rc}): ${line}\n${out}\n${err}")
  endif()
  message(STATUS "${out}")
endfunction()

# Configures, builds and runs the consumer project in WORK/NAME, linking
# with LINK_FLAGS when it uses the installed library (which the sanitizers'
# runtime must then come with); from source the codec is built plainly.
function(build_consumer name link)
  set(dir ${WORK}/${name})
  file(REMOVE_RECURSE ${dir})
  run(${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${dir} -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
    "-DCMAKE_EXE_LINKER_FLAGS=${link}" ${ARGN})
  run(${CMAKE_COMMAND} --build ${dir} -j 2)
  file(STRINGS ${dir}/programs.txt programs)
  foreach(program IN LISTS programs)
    run(${dir}/${program})
  endforeach()
  # EXPECT_PROGRAMS: those the package's targets must have given (|-separated).
  string(REPLACE "|" ";" expected "${EXPECT_PROGRAMS}")
  foreach(program IN LISTS expected)
    if(NOT program IN_LIST programs)
      message(FATAL_ERROR "${name}: ${program} was not built (a target is missing from the package)")
    endif()
  endforeach()
endfunction()

separate_arguments(c_link_flags UNIX_COMMAND "${C_LINK_FLAGS}")

# Any find_package of these fails the configure: the codec needs none.
set(no_packages)
foreach(p GTest CLI11 fmt nlohmann_json benchmark Threads PkgConfig)
  list(APPEND no_packages -DCMAKE_DISABLE_FIND_PACKAGE_${p}=ON)
endforeach()

if(MODE STREQUAL "install")
  file(REMOVE_RECURSE ${PREFIX})
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
  # EXPECT: the files, separated by |.
  string(REPLACE "|" ";" expect "${EXPECT}")
  foreach(f IN LISTS expect)
    if(NOT EXISTS ${PREFIX}/${f})
      message(FATAL_ERROR "not installed: ${f}")
    endif()
  endforeach()
  # HEADERS: every header installed, and no other (the internals stay home).
  string(REPLACE "|" ";" headers "${HEADERS}")
  file(GLOB_RECURSE found RELATIVE ${PREFIX} ${PREFIX}/${INCLUDEDIR}/*)
  list(SORT found)
  list(SORT headers)
  if(NOT found STREQUAL headers)
    message(FATAL_ERROR "installed headers: ${found}\nexpected: ${headers}")
  endif()
  # Nothing of the build or source tree leaks into the package.
  file(GLOB_RECURSE cmake_files ${PREFIX}/*.cmake ${PREFIX}/*.pc)
  foreach(f IN LISTS cmake_files)
    file(READ ${f} text)
    foreach(tree ${BUILD_DIR} ${SOURCE_DIR})
      string(FIND "${text}" "${tree}" at)
      if(NOT at EQUAL -1)
        message(FATAL_ERROR "${f} names ${tree}")
      endif()
    endforeach()
  endforeach()
  # The version file: this minor version and patch levels of it, nothing else.
  foreach(want_ok "0.1;TRUE" "0.1.0;TRUE" "0.2;FALSE" "1.0;FALSE")
    list(GET want_ok 0 PACKAGE_FIND_VERSION)
    list(GET want_ok 1 ok)
    string(REPLACE "." ";" parts ${PACKAGE_FIND_VERSION})
    list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
    list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
    set(PACKAGE_VERSION_COMPATIBLE FALSE)
    set(CMAKE_SIZEOF_VOID_P ${SIZEOF_VOID_P})
    include(${PREFIX}/${LIBDIR}/cmake/ari/ariConfigVersion.cmake)
    if((ok AND NOT PACKAGE_VERSION_COMPATIBLE) OR (NOT ok AND PACKAGE_VERSION_COMPATIBLE))
      message(FATAL_ERROR "version ${PACKAGE_FIND_VERSION}: compatible '${PACKAGE_VERSION_COMPATIBLE}', want ${ok}")
    endif()
  endforeach()
elseif(MODE STREQUAL "cmake")
  build_consumer(find_package "${LINK_FLAGS}" -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    "-DARI_C_LINK_OPTIONS=${C_LINK_FLAGS}")
elseif(MODE STREQUAL "subdir")
  set(EXPECT_PROGRAMS "")
  build_consumer(subdir_${SUBDIR_NAME} "" -DARI_SOURCE_DIR=${SOURCE_DIR} -DARI_SUBDIR=${SUBDIR} ${no_packages})
elseif(MODE STREQUAL "codec_only")
  set(dir ${WORK}/codec_only)
  file(REMOVE_RECURSE ${dir})
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${dir}/build -G ${GENERATOR} -DCMAKE_BUILD_TYPE=Debug
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DARI_BUILD_PROGRAMS=OFF -DARI_BUILD_RESEARCH=OFF
    -DARI_BUILD_LAB=OFF -DARI_BUILD_ARZ=OFF -DARI_BUILD_BENCH=OFF -DARI_BUILD_TESTS=OFF
    ${no_packages})
  run(${CMAKE_COMMAND} --build ${dir}/build -j 2)
  set(prefix ${dir}/prefix)
  run(${CMAKE_COMMAND} --install ${dir}/build --prefix ${prefix})
  set(so ${prefix}/${LIBDIR}/libari.so)
  foreach(f ${so} ${prefix}/include/ari/ari.h ${prefix}/${LIBDIR}/cmake/ari/ariConfig.cmake
      ${prefix}/${LIBDIR}/pkgconfig/ari.pc)
    if(NOT EXISTS ${f})
      message(FATAL_ERROR "codec alone: not installed: ${f}")
    endif()
  endforeach()
  if(EXISTS ${prefix}/bin)
    message(FATAL_ERROR "codec alone: programs were installed")
  endif()
  run(${C_COMPILER} -std=c11 ${CMAKE_CURRENT_LIST_DIR}/ffi.c -ldl -o ${dir}/ffi)
  run(${dir}/ffi ${so})
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs ari OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${C_COMPILER} -std=c11 ${CMAKE_CURRENT_LIST_DIR}/consumer.c ${flags}
    -Wl,-rpath,${prefix}/${LIBDIR} -o ${dir}/consumer_shared)
  run(${dir}/consumer_shared)
elseif(MODE STREQUAL "pkgconfig")
  set(ENV{PKG_CONFIG_PATH} ${PREFIX}/${LIBDIR}/pkgconfig)
  execute_process(COMMAND ${PKG_CONFIG} --modversion ari OUTPUT_VARIABLE version
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT version STREQUAL VERSION)
    message(FATAL_ERROR "pkg-config --modversion ari: '${version}', want ${VERSION}")
  endif()
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs ari OUTPUT_VARIABLE flags
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs ari failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  file(MAKE_DIRECTORY ${WORK})
  # The C compiler driver, so the C++ runtime comes from ari.pc alone.
  # The run path serves a shared build of the library.
  run(${C_COMPILER} -std=c11 ${CMAKE_CURRENT_LIST_DIR}/consumer.c ${flags} ${c_link_flags}
    -Wl,-rpath,${PREFIX}/${LIBDIR} -o ${WORK}/consumer_pkgconfig)
  run(${WORK}/consumer_pkgconfig)
  # libari.a by name, with what --static adds for it: the C++ runtime.
  pkg_config_flags(flags --static --cflags --libs ari)
  list(TRANSFORM flags REPLACE "^-lari$" "-l:libari.a")
  run(${C_COMPILER} -std=c11 ${CMAKE_CURRENT_LIST_DIR}/consumer.c ${flags} ${c_link_flags}
    -o ${WORK}/consumer_pkgconfig_static)
  run(${WORK}/consumer_pkgconfig_static)
  if(ARZ)
    pkg_config_flags(flags --cflags --libs arz)
    run(${C_COMPILER} -std=c11 ${CMAKE_CURRENT_LIST_DIR}/consumer_arz.c ${flags} ${c_link_flags}
      -Wl,-rpath,${PREFIX}/${LIBDIR} -o ${WORK}/consumer_arz_pkgconfig)
    run(${WORK}/consumer_arz_pkgconfig)
    pkg_config_flags(flags --static --cflags --libs arz)
    list(TRANSFORM flags REPLACE "^-larz$" "-l:libarz.a")
    list(TRANSFORM flags REPLACE "^-lari$" "-l:libari.a")
    run(${C_COMPILER} -std=c11 ${CMAKE_CURRENT_LIST_DIR}/consumer_arz.c ${flags} ${c_link_flags}
      -o ${WORK}/consumer_arz_pkgconfig_static)
    run(${WORK}/consumer_arz_pkgconfig_static)
  endif()
else()
  message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()
