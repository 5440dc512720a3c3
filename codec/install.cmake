# Installs the codec as a package: libari.a and libari.so side by side, the
# public headers under include/ari/ (ari.h, version.h, export.h and the C++
# headers; consumers include <ari/ari.h> and <ari/ari_file.hpp>), a CMake
# package whose find_package(ari CONFIG) gives the same ari::codec (static)
# and ari::codec_shared that add_subdirectory gives, and ari.pc.
include(CMakePackageConfigHelpers)

set(ARI_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ari)

set(ari_installed_libraries ari_codec)
if(ARI_BUILD_SHARED)
  list(APPEND ari_installed_libraries ari_codec_shared)
endif()
install(TARGETS ${ari_installed_libraries} EXPORT ari_targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY include/ari DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")
install(FILES ${ARI_GENERATED_INCLUDE}/ari/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ari)
install(EXPORT ari_targets NAMESPACE ari:: FILE ariTargets.cmake DESTINATION ${ARI_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ariConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ariConfig.cmake INSTALL_DESTINATION ${ARI_CMAKE_DIR})
# 0.x: a new minor version may change the interface.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ariConfigVersion.cmake
  VERSION ${ARI_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ariConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/ariConfigVersion.cmake
  DESTINATION ${ARI_CMAKE_DIR})

# ari.pc finds its prefix from its own place (${pcfiledir}), so the prefix
# given to `cmake --install --prefix` at install time is the one it names.
file(RELATIVE_PATH ARI_PC_UP /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
string(REGEX REPLACE "/$" "" ARI_PC_UP "${ARI_PC_UP}")
set(ARI_PC_PREFIX "\${pcfiledir}/${ARI_PC_UP}")
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE ${CMAKE_INSTALL_${dir}})
    set(ARI_PC_${dir} ${CMAKE_INSTALL_${dir}})
  else()
    set(ARI_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
# The library is C++ inside and, when static, does not bring its C++
# runtime along, so a C program linking it statically needs it too
# (Libs.private, which `pkg-config --static` adds).
set(ARI_PC_RUNTIME "")
foreach(lib IN LISTS CMAKE_CXX_IMPLICIT_LINK_LIBRARIES)
  if(lib MATCHES "^(stdc\\+\\+|c\\+\\+|m)$")
    string(APPEND ARI_PC_RUNTIME " -l${lib}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/ari.pc.in ${CMAKE_CURRENT_BINARY_DIR}/ari.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ari.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
