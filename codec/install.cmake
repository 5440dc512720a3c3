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

# ari.pc, with the C++ runtime that libari.a needs in Libs.private (which
# `pkg-config --static` adds).
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/pkg_config.cmake)
ari_pkg_config_file(${CMAKE_CURRENT_LIST_DIR}/ari.pc.in ${CMAKE_CURRENT_BINARY_DIR}/ari.pc)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ari.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
