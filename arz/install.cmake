# Installs libarz.a and libarz.so beside the codec's libraries, arz.h as
# <arz/arz.h>, their CMake targets (ari::arz, ari::arz_shared, which
# ariConfig.cmake loads when this file is there) and arz.pc.
set(arz_installed_libraries arz_static)
if(ARI_BUILD_SHARED)
  list(APPEND arz_installed_libraries arz_shared)
endif()
install(TARGETS ${arz_installed_libraries} EXPORT arz_targets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/arz/arz.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/arz)
install(EXPORT arz_targets NAMESPACE ari:: FILE arzTargets.cmake DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/ari)

set(ARI_VERSION ${PROJECT_VERSION})
ari_pkg_config_file(${CMAKE_CURRENT_LIST_DIR}/arz.pc.in ${CMAKE_CURRENT_BINARY_DIR}/arz.pc)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/arz.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
