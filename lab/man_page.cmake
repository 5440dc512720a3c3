# Writes arilab's man page with help2man at build time: the tool's own
# --help and --version, each subcommand's --help as a section of its own
# (the list is read from the tool's help, so a new subcommand appears by
# itself), and the hand-written sections of arilab.h2m.
#   cmake -DTOOL=path -DHELP2MAN=path -DSTATIC=arilab.h2m -DOUT=arilab.1 -P man_page.cmake
execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help failed")
endif()

string(REGEX MATCH "\nSubcommands:\n.*" listing "${help}")
string(REGEX MATCHALL "\n  [a-z0-9_-]+ " names "${listing}")
set(text "[COMMANDS]\n")
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  execute_process(COMMAND ${TOOL} ${name} --help OUTPUT_VARIABLE sub RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${TOOL} ${name} --help failed")
  endif()
  # Verbatim in roff: backslashes escaped, no line taken for a request.
  string(REPLACE "\\" "\\e" sub "${sub}")
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" sub "\n${sub}")
  string(APPEND text ".SS \"arilab ${name}\"\n.nf${sub}\n.fi\n")
endforeach()
file(READ ${STATIC} static)
file(WRITE ${OUT}.h2m "${text}${static}")

execute_process(COMMAND ${HELP2MAN} --no-info --section=1 --no-discard-stderr
    "--name=block-sort, code, compare, trace and tune with the ari range coder"
    --include=${OUT}.h2m --output=${OUT} ${TOOL}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "help2man failed")
endif()
