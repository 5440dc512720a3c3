# ari_man_page(TOOL): TOOL.1 written at build time by TOOL's folder's
# man_page.cmake script (help2man over the tool's own --help and TOOL.h2m),
# and installed, when help2man is installed. The script is called as
#   cmake -DTOOL=path -DHELP2MAN=path -DSTATIC=TOOL.h2m -DOUT=TOOL.1 -P man_page.cmake
function(ari_man_page tool)
  find_program(HELP2MAN help2man)
  if(NOT HELP2MAN)
    message(STATUS "help2man not found: ${tool}'s man page is not written")
    return()
  endif()
  set(src ${CMAKE_CURRENT_SOURCE_DIR})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${tool}.1)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${tool}> -DHELP2MAN=${HELP2MAN}
      -DSTATIC=${src}/${tool}.h2m -DOUT=${out} -P ${src}/man_page.cmake
    DEPENDS ${tool} ${src}/${tool}.h2m ${src}/man_page.cmake
    COMMENT "Writing ${tool}.1 with help2man")
  add_custom_target(${tool}_man ALL DEPENDS ${out})
  if(ARI_INSTALL)
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
endfunction()
