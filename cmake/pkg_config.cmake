# ari_pkg_config_file(TEMPLATE OUTPUT): configures a .pc file whose prefix is
# found from its own place (${pcfiledir}), so the prefix given to `cmake
# --install --prefix` at install time is the one it names. The template
# sees @ARI_PC_PREFIX@, @ARI_PC_LIBDIR@, @ARI_PC_INCLUDEDIR@, @ARI_VERSION@
# and @ARI_PC_RUNTIME@: the C++ runtime a C program linking a static
# library needs on its link line.
function(ari_pkg_config_file template output)
  file(RELATIVE_PATH up /root/${CMAKE_INSTALL_LIBDIR}/pkgconfig /root)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(ARI_PC_PREFIX "\${pcfiledir}/${up}")
  foreach(dir LIBDIR INCLUDEDIR)
    if(IS_ABSOLUTE ${CMAKE_INSTALL_${dir}})
      set(ARI_PC_${dir} ${CMAKE_INSTALL_${dir}})
    else()
      set(ARI_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  set(ARI_PC_RUNTIME "")
  foreach(lib IN LISTS CMAKE_CXX_IMPLICIT_LINK_LIBRARIES)
    if(lib MATCHES "^(stdc\\+\\+|c\\+\\+|m)$")
      string(APPEND ARI_PC_RUNTIME " -l${lib}")
    endif()
  endforeach()
  configure_file(${template} ${output} @ONLY)
endfunction()
