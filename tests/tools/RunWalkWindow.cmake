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
# The walk's battle checks pin the emulated 3-D device's frame; on the OpenGL device a strip of the
# nearest ground is still missing at the bottom of the view.
set(ENV{QUENDRIL_3D_DEVICE} emulated)
set(ENV{LSAN_OPTIONS} "suppressions=${SUPPRESSIONS}:print_suppressions=0")
execute_process(COMMAND "${XVFB_RUN}" -a -s "-screen 0 1024x768x24" "${TEST_TOOLS}"
                        "--gtest_filter=WalkThroughOnDemoDataTest.*"
                WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 150)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the walk on the virtual display ended with ${result}\n${out}\n${err}")
endif()
if(NOT out MATCHES "\\[  PASSED  \\] 1 test")
  message(FATAL_ERROR "the walk did not run on the virtual display\n${out}\n${err}")
endif()
