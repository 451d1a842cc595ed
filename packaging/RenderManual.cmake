# The man page as an HTML page, for systems without man:
#   cmake -DMANDOC=... -DPAGE=tarnzip.1 -DHTML=tarnzip.html -P RenderManual.cmake
# mandoc writes on standard output; the page is written whole or not at all.
execute_process(COMMAND ${MANDOC} -T html ${PAGE} OUTPUT_FILE ${HTML}.new RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE ${HTML}.new)
  message(FATAL_ERROR "mandoc -T html ${PAGE} failed (${rc}): ${err}")
endif()
file(RENAME ${HTML}.new ${HTML})
