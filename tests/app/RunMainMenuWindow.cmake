# Runs the game with its SDL window under a virtual display, in a demo data set written for this
# run, for a number of frames: it must show the main menu (a picture of the screen that is not a
# single colour, kept in the artefacts folder) and quit with 0. The platform writes down every data
# name that failed to open: none may be missing but the CD player and the intro movie, which this set
# does not make.
find_program(XVFB_RUN xvfb-run)
find_program(IMPORT import)
find_program(IDENTIFY identify)
if(NOT XVFB_RUN OR NOT IMPORT OR NOT IDENTIFY)
  message("MAIN-MENU-WINDOW-SKIPPED: xvfb-run or ImageMagick is missing (Debian packages xvfb, imagemagick)")
  return()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/runtime" "${WORK_DIR}/config" "${ARTEFACTS}")
file(CHMOD "${WORK_DIR}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
include("${CMAKE_CURRENT_LIST_DIR}/GameFolder.cmake")
quendril_game_folder("${WORK_DIR}/game")

set(picture "${ARTEFACTS}/MainMenuWindow.png")
file(REMOVE "${picture}")
unset(ENV{QUENDRIL_HEADLESS})
# Enough frames for the picture on a loaded machine; the game still ends by itself.
set(ENV{QUENDRIL_HEADLESS_FRAMES} 1500)
set(ENV{XDG_RUNTIME_DIR} "${WORK_DIR}/runtime")
# No registry key file of the user's names another folder for the settings.
set(ENV{XDG_CONFIG_HOME} "${WORK_DIR}/config")
set(ENV{SDL_AUDIODRIVER} dummy)
set(missing "${WORK_DIR}/missing.txt")
set(ENV{QUENDRIL_MISSING_FILES} "${missing}")
set(ENV{LSAN_OPTIONS} "suppressions=${SUPPRESSIONS}:print_suppressions=0")
set(seen "${WORK_DIR}/seen.txt")
# The window tests look for a free display from numbers of their own (-n): two run at once could
# otherwise take the same one, and one of them then finds no display.
execute_process(COMMAND "${XVFB_RUN}" -a -n 120 -s "-noreset -screen 0 1024x768x24" sh "${SHOW_SCRIPT}" "${QUENDRIL_EXE}" "${picture}" "${seen}"
                WORKING_DIRECTORY "${WORK_DIR}/game" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 560)
if(NOT result EQUAL 0)
  set(log "")
  set(screens "")
  if(EXISTS "${WORK_DIR}/game/Debug.txt")
    file(READ "${WORK_DIR}/game/Debug.txt" log)
  endif()
  if(EXISTS "${seen}")
    file(READ "${seen}" screens)
  endif()
  message(FATAL_ERROR "Quendril under the virtual display ended with ${result}\n${out}\n${err}\n"
                      "What the run saw:\n${screens}\nDebug.txt:\n${log}")
endif()
if(NOT EXISTS "${picture}")
  message(FATAL_ERROR "no picture of the main menu was kept")
endif()

if(EXISTS "${missing}")
  file(STRINGS "${missing}" names)
  foreach(name IN LISTS names)
    if(NOT name MATCHES "^(cdaudio|.*[\\/][Ii][Nn][Tt][Rr][Oo]\\.[Mm][Pp][Gg])$")
      file(READ "${WORK_DIR}/game/Debug.txt" log)
      message(FATAL_ERROR "Quendril could not open ${name}\nDebug.txt:\n${log}")
    endif()
  endforeach()
endif()
