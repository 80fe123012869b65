# Writes the demo data set once per test run for the tests that play on it, with the options of
# demodatatest::WriteSet (make_demo_data --silent), and the list of its files beside it.
file(REMOVE_RECURSE "${OUT}" "${OUT}.files")
execute_process(COMMAND "${WRITER}" "${DATA}" "${OUT}" --silent --list "${OUT}.files" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_demo_data could not write the set (${result})")
endif()
