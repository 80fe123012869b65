# Read by ctest for one test program: registers one test per GoogleTest suite, so that a program
# starts once per suite rather than once per case (each start under the sanitizers costs about
# half a second). Set before including: exe, folder, list_file, environment, fixtures, split.
if(NOT EXISTS "${exe}")
  add_test("${folder}_NOT_BUILT" "${folder}_NOT_BUILT")
  return()
endif()

if(NOT EXISTS "${list_file}" OR "${exe}" IS_NEWER_THAN "${list_file}")
  execute_process(COMMAND "${exe}" --gtest_list_tests
                  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(WARNING "${exe} --gtest_list_tests failed (${status}): ${errors}")
    add_test("${folder}_LIST_FAILED" "${exe}" --gtest_list_tests)
    return()
  endif()
  file(WRITE "${list_file}" "${listing}")
endif()

# The suites named in split (long ones whose cases set up on their own) get one test per case
# instead, so that two cores can run their cases side by side.
file(STRINGS "${list_file}" lines)
set(cases_apart -1)
foreach(line IN LISTS lines)
  set(name "")
  # Suite lines start in the first column ("Suite." or "Prefix/Suite/0.  # TypeParam = ...").
  if(line MATCHES "^([^ #][^ ]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    list(FIND split "${suite}" cases_apart)
    if(cases_apart EQUAL -1)
      set(name "${suite}")
      set(filter "${suite}.*")
    endif()
  elseif(cases_apart GREATER -1 AND line MATCHES "^  ([^ #]+)")
    set(name "${suite}.${CMAKE_MATCH_1}")
    set(filter "${name}")
  endif()
  if(NOT name STREQUAL "")
    add_test("${folder}.${name}" "${exe}" "--gtest_filter=${filter}")
    set_tests_properties("${folder}.${name}" PROPERTIES ENVIRONMENT "${environment}")
    if(fixtures)
      set_tests_properties("${folder}.${name}" PROPERTIES FIXTURES_REQUIRED "${fixtures}")
    endif()
  endif()
endforeach()
