# The walk through the game (test_tools' WalkThroughOnDemoDataTest) on the SDL window of a virtual
# display instead of headless: the same posted clicks and keys, the same checks of what the screen
# shows, its pictures kept in the artefacts folder under "Walk-Window-".
find_program(XVFB_RUN xvfb-run)
if(NOT XVFB_RUN)
  message("WALK-WINDOW-SKIPPED: xvfb-run is missing (Debian package xvfb)")
  return()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/runtime")
file(CHMOD "${WORK_DIR}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
unset(ENV{QUENDRIL_HEADLESS})
set(ENV{QUENDRIL_WALK_WINDOW} 1)
set(ENV{XDG_RUNTIME_DIR} "${WORK_DIR}/runtime")
set(ENV{SDL_AUDIODRIVER} dummy)
# On the device "Let Quendril Choose" takes on a display: the card (OpenGL) where a context can be
# made. The battle's checks hold on it as on the emulated device: the ground reaches the bottom of
# the view.
unset(ENV{QUENDRIL_3D_DEVICE})
set(ENV{LSAN_OPTIONS} "suppressions=${SUPPRESSIONS}:print_suppressions=0")
# The window tests look for a free display from numbers of their own (-n): two run at once could
# otherwise take the same one, and one of them then finds no display.
execute_process(COMMAND "${XVFB_RUN}" -a -n 140 -s "-noreset -screen 0 1024x768x24" "${TEST_TOOLS}"
                        "--gtest_filter=WalkThroughOnDemoDataTest.*"
                WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 370)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the walk on the virtual display ended with ${result}\n${out}\n${err}")
endif()
if(NOT out MATCHES "\\[  PASSED  \\] 1 test")
  message(FATAL_ERROR "the walk did not run on the virtual display\n${out}\n${err}")
endif()
