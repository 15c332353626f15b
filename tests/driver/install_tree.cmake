# Installs the build into a scratch prefix, moves the build's own data
# directory out of reach by running from elsewhere, and converts a one-rule
# DVI file with the installed program: tex.pro must come from the prefix.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/run)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/prefix
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
file(WRITE ${WORK_DIR}/run/rule.txt "pre\nbop 1\nset_rule 655360 655360\neop\n")
execute_process(COMMAND ${TEST_DVI} rule.txt rule.dvi WORKING_DIRECTORY ${WORK_DIR}/run RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not write the DVI file")
endif()
execute_process(COMMAND ${WORK_DIR}/prefix/bin/kolmo -d2 -q rule
                WORKING_DIRECTORY ${WORK_DIR}/run RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installed kolmo failed (${rc}): ${err}")
endif()
string(FIND "${err}" "header path .;${WORK_DIR}/prefix/bin/../${DATA_SUBDIR};" at)
if(at LESS 0)
  message(FATAL_ERROR "header path is not the installed data directory:\n${err}")
endif()
file(READ ${WORK_DIR}/run/rule.ps ps)
string(FIND "${ps}" "%%BeginProcSet: tex.pro" at)
if(at LESS 0)
  message(FATAL_ERROR "tex.pro was not sent")
endif()
# -Z: texc.pro, made in the build, is installed beside tex.pro.
execute_process(COMMAND ${WORK_DIR}/prefix/bin/kolmo -q -Z -o rulez.ps rule
                WORKING_DIRECTORY ${WORK_DIR}/run RESULT_VARIABLE rc ERROR_VARIABLE err)
file(READ ${WORK_DIR}/run/rulez.ps ps)
string(FIND "${ps}" "%%BeginProcSet: texc.pro" at)
if(NOT rc EQUAL 0 OR at LESS 0)
  message(FATAL_ERROR "installed kolmo -Z did not send texc.pro (${rc}): ${err}")
endif()
# The font generator is installed beside kolmo and runs from there.
execute_process(COMMAND ${WORK_DIR}/prefix/bin/kolmo-mkpk --help
                RESULT_VARIABLE rc OUTPUT_VARIABLE help ERROR_QUIET)
if(NOT rc EQUAL 0 OR NOT help MATCHES "kolmo-mkpk makes a PK")
  message(FATAL_ERROR "installed kolmo-mkpk --help failed (${rc})")
endif()
