# Run at every build (cmake -P): writes OUTPUT, a header naming the commit the sources in SOURCE_DIR
# were built from, as git abbreviates it, with "-modified" when they differ from that commit. Outside
# a git checkout, or without git, the identity is empty. The header is rewritten only when the
# identity changes, so an unchanged build recompiles nothing.
set(identity "")
find_program(CORVALEN_GIT git)
if(CORVALEN_GIT)
  execute_process(COMMAND ${CORVALEN_GIT} -C ${SOURCE_DIR} describe --always --dirty=-modified --abbrev=12
                  OUTPUT_VARIABLE described OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE status ERROR_QUIET)
  if(status EQUAL 0 AND described MATCHES "^[0-9a-f]+(-modified)?$")
    set(identity "${described}")
  endif()
endif()
set(text "#pragma once\n#define CORVALEN_BUILD_IDENTITY \"${identity}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
