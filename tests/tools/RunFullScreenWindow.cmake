# The full-screen and window cases of test_tools (FullScreenOnDemoDataTest) on virtual displays of
# several sizes and shapes, each against the game's frames at the sizes the options offer: the
# display's pictures are kept in the artefacts folder under "FullScreen-". FIRST_DISPLAY, when
# given, is the first display number looked at (160 otherwise).
find_program(XVFB_RUN xvfb-run)
find_program(XDOTOOL xdotool)
find_program(IMPORT import)
find_program(XPROP xprop)
if(NOT XVFB_RUN OR NOT XDOTOOL OR NOT IMPORT OR NOT XPROP)
  message("FULL-SCREEN-SKIPPED: xvfb-run, xdotool, ImageMagick or xprop is missing (Debian packages xvfb, xdotool, imagemagick, x11-utils)")
  return()
endif()
if(NOT DEFINED FIRST_DISPLAY)
  set(FIRST_DISPLAY 160)
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/runtime")
file(CHMOD "${WORK_DIR}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
unset(ENV{QUENDRIL_HEADLESS})
set(ENV{QUENDRIL_ON_DISPLAY} 1)
set(ENV{XDG_RUNTIME_DIR} "${WORK_DIR}/runtime")
set(ENV{SDL_AUDIODRIVER} dummy)
set(ENV{LSAN_OPTIONS} "suppressions=${SUPPRESSIONS}:print_suppressions=0")

# Display size | the cases run on it. Every display shows the menu, and every control of the
# battle's panel and strip takes presses at the options' 800x600; the display of 4:3 that the
# frames are scaled up on (as on the machine of the fault this guards) plays the other cases too:
# the panel at 640x480, the way through the menus, the 3-D devices, quick presses on neighbours;
# the wide one the window's cases;
# on the smallest the lists take the presses with the 800x600 frame scaled down.
set(suite FullScreenOnDemoDataTest)
set(menu ${suite}.TheMenuCoversTheDisplayAndAClickReachesItsFramePoint)
set(controls ${suite}.EveryControlOfThePanelAndTheStripTakesThePressAtItsDisplayPointAt)
set(lists ${suite}.TheOrderListsChooseTheRowsClickedAtTheirDisplayPoints)
set(displays
  "1024x768|${menu}:${controls}640x480:${controls}800x600:${suite}.TheMenusTheBattleAndTheMenusAgainEachTakeThePressAtItsDisplayPoint:${suite}.OnEachDeviceThePanelAndTheStripTakeThePressesAtTheirDisplayPoints:${suite}.QuickPressesOnNeighbouringLettersEachChooseTheirPlatoon"
  "1280x1024|${menu}:${controls}800x600"
  "1920x1080|${menu}:${controls}800x600"
  "1280x720|${menu}:${suite}.TheWindowKeepsTheFrameSizeAndShowsTheFrameAsDrawn"
  "640x480|${menu}:${lists}")

foreach(display IN LISTS displays)
  string(REPLACE "|" ";" parts "${display}")
  list(GET parts 0 size)
  list(GET parts 1 filter)
  string(REPLACE ":" ";" cases "${filter}")
  list(LENGTH cases count)
  # Display numbers of its own (-n), apart from the other window tests' numbers.
  execute_process(COMMAND "${XVFB_RUN}" -a -n ${FIRST_DISPLAY} -s "-noreset -screen 0 ${size}x24" "${TEST_TOOLS}"
                          "--gtest_filter=${filter}"
                  WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 240)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the full-screen cases on the virtual display of ${size} ended with ${result}\n${out}\n${err}")
  endif()
  if(count EQUAL 1)
    set(passed "\\[  PASSED  \\] 1 test\\.")
  else()
    set(passed "\\[  PASSED  \\] ${count} tests\\.")
  endif()
  if(NOT out MATCHES "${passed}" OR out MATCHES "SKIPPED")
    message(FATAL_ERROR "the full-screen cases did not run on the virtual display of ${size}\n${out}\n${err}")
  endif()
endforeach()
