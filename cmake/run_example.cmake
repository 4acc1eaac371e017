# Runs gradpack on a copy of an example directory and compares the results
# file with the one shipped beside the inputs.
#   cmake -DGRADPACK=... -DEXAMPLE=... -DWORK=... -P run_example.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${EXAMPLE}/mol.engrad ${EXAMPLE}/mol.hess DESTINATION ${WORK})
file(STRINGS ${EXAMPLE}/ARGS arguments LIMIT_COUNT 1)
separate_arguments(arguments UNIX_COMMAND "${arguments}")
list(GET arguments 0 results_name)
execute_process(COMMAND ${GRADPACK} ${arguments} WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gradpack ended with status ${status}")
endif()
file(READ ${WORK}/${results_name} results)
# The command as one types it, not as a CMake list.
list(JOIN arguments " " command_line)
message(STATUS "gradpack ${command_line} in ${WORK} wrote ${results_name}:\n${results}")
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${results_name} ${EXAMPLE}/expected.out
                RESULT_VARIABLE differs)
if(differs)
  message(FATAL_ERROR "${results_name} differs from ${EXAMPLE}/expected.out")
endif()
message(STATUS "${results_name} matches ${EXAMPLE}/expected.out")
