# Runs the game with its SDL window on a virtual display of its own, in a demo data set written for
# this run, and kills the display's server while the game shows its main menu: the game must end by
# itself with the lost display's exit code, not by a signal and with no memory fault on the way,
# its settings written and its log ending with the line that says the display was lost.
# kExitDisplayLost of app/WinMain.h.
set(EXIT_CODE 3)
find_program(XVFB Xvfb)
find_program(IMPORT import)
find_program(IDENTIFY identify)
if(NOT XVFB OR NOT IMPORT OR NOT IDENTIFY)
  message("DISPLAY-LOSS-SKIPPED: Xvfb or ImageMagick is missing (Debian packages xvfb, imagemagick)")
  return()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/runtime" "${WORK_DIR}/config")
file(CHMOD "${WORK_DIR}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
include("${CMAKE_CURRENT_LIST_DIR}/GameFolder.cmake")
quendril_game_folder("${WORK_DIR}/game")
file(REMOVE "${WORK_DIR}/game/Quendril.ini" "${WORK_DIR}/game/Debug.txt")

unset(ENV{QUENDRIL_HEADLESS})
# The game would end by itself only long after the display has gone.
set(ENV{QUENDRIL_HEADLESS_FRAMES} 1000000)
set(ENV{XDG_RUNTIME_DIR} "${WORK_DIR}/runtime")
# No registry key file of the user's names another folder for the settings.
set(ENV{XDG_CONFIG_HOME} "${WORK_DIR}/config")
set(ENV{SDL_AUDIODRIVER} dummy)
set(ENV{LSAN_OPTIONS} "suppressions=${SUPPRESSIONS}:print_suppressions=0")
set(seen "${WORK_DIR}/seen.txt")
execute_process(COMMAND sh "${LOSE_SCRIPT}" "${QUENDRIL_EXE}" "${seen}"
                WORKING_DIRECTORY "${WORK_DIR}/game" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 280)
set(log "")
if(EXISTS "${WORK_DIR}/game/Debug.txt")
  file(READ "${WORK_DIR}/game/Debug.txt" log)
endif()
set(run "")
if(EXISTS "${seen}")
  file(READ "${seen}" run)
endif()
set(report "\nWhat the run saw:\n${run}\nOutput:\n${out}\n${err}\nDebug.txt:\n${log}")

if(result EQUAL 125)
  message(FATAL_ERROR "the game never showed its window${report}")
endif()
if(NOT result EQUAL EXIT_CODE)
  message(FATAL_ERROR "the game ended with ${result} after its display was killed, not ${EXIT_CODE}${report}")
endif()
foreach(fault "double free" "corruption" "AddressSanitizer" "runtime error" "LeakSanitizer")
  string(FIND "${out}${err}" "${fault}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the game's end reported \"${fault}\"${report}")
  endif()
endforeach()
string(STRIP "${log}" trimmed)
string(REGEX MATCH "[^\n]*$" last "${trimmed}")
if(NOT last MATCHES "^The display :[0-9]+ was lost")
  message(FATAL_ERROR "Debug.txt does not end with the lost display: \"${last}\"${report}")
endif()
if(NOT EXISTS "${WORK_DIR}/game/Quendril.ini")
  message(FATAL_ERROR "the settings were not written${report}")
endif()
