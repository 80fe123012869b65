# The game folder of a window test: the demo set without outside programs (silent sounds and no
# intro movie, so the shell opens at once). A copy of the one written for the test run (its files'
# times kept, as the image cache compares them), else written here from DATA_SOURCE.
function(quendril_game_folder folder)
  if(DEMO_SET AND IS_DIRECTORY "${DEMO_SET}")
    file(COPY "${DEMO_SET}/" DESTINATION "${folder}")
  else()
    execute_process(COMMAND "${MAKE_DEMO_DATA}" "${DATA_SOURCE}" "${folder}" --silent
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 200)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "make_demo_data ended with ${result}\n${out}\n${err}")
    endif()
  endif()
endfunction()
