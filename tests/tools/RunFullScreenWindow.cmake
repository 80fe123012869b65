# The full-screen and window cases of test_tools (FullScreenOnDemoDataTest) on a virtual
# display wider than the game's 4:3 frame: the display's pictures are kept in the artefacts folder
# under "FullScreen-".
find_program(XVFB_RUN xvfb-run)
find_program(XDOTOOL xdotool)
find_program(IMPORT import)
find_program(XPROP xprop)
if(NOT XVFB_RUN OR NOT XDOTOOL OR NOT IMPORT OR NOT XPROP)
  message("FULL-SCREEN-SKIPPED: xvfb-run, xdotool, ImageMagick or xprop is missing (Debian packages xvfb, xdotool, imagemagick, x11-utils)")
  return()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/runtime")
file(CHMOD "${WORK_DIR}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
unset(ENV{QUENDRIL_HEADLESS})
set(ENV{QUENDRIL_ON_DISPLAY} 1)
set(ENV{XDG_RUNTIME_DIR} "${WORK_DIR}/runtime")
set(ENV{SDL_AUDIODRIVER} dummy)
set(ENV{LSAN_OPTIONS} "suppressions=${SUPPRESSIONS}:print_suppressions=0")
# Display numbers of its own (-n), apart from the other window tests' numbers.
execute_process(COMMAND "${XVFB_RUN}" -a -n 160 -s "-noreset -screen 0 1280x720x24" "${TEST_TOOLS}"
                        "--gtest_filter=FullScreenOnDemoDataTest.*"
                WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 370)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the full-screen cases on the virtual display ended with ${result}\n${out}\n${err}")
endif()
if(NOT out MATCHES "\\[  PASSED  \\] 3 tests" OR out MATCHES "SKIPPED")
  message(FATAL_ERROR "the full-screen cases did not run on the virtual display\n${out}\n${err}")
endif()
