# Writes arz's man page with help2man at build time, from the program's own
# --help and --version and the hand-written sections of arz.h2m, so the
# options have one source.
#   cmake -DTOOL=path -DHELP2MAN=path -DSTATIC=arz.h2m -DOUT=arz.1 -P man_page.cmake
execute_process(COMMAND ${HELP2MAN} --no-info --section=1 --no-discard-stderr
    "--name=compress files and pipes with the ari range coder, block-sorted, checksummed, on all cores"
    --include=${STATIC} --output=${OUT} ${TOOL}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed")
endif()
