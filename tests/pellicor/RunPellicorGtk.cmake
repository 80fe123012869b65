# Runs the built Pellicor with its GTK dialog under a virtual display, presses Return (OK) on it,
# and finds the choice in the settings file of the folder that the registry key file names. Then
# the game runs headless on that file and keeps the choice.
find_program(XVFB_RUN xvfb-run)
find_program(XDOTOOL xdotool)
if(NOT XVFB_RUN OR NOT XDOTOOL)
  message("PELLICOR-GTK-SKIPPED: xvfb-run or xdotool is missing (Debian packages xvfb and xdotool)")
  return()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/config/Quendril" "${WORK_DIR}/game/runtime")
file(CHMOD "${WORK_DIR}/game/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(WRITE "${WORK_DIR}/config/Quendril/Registry.ini"
     "[HKEY_LOCAL_MACHINE\\Software\\Marrowfen\\Quendril Demo]\nPath=${WORK_DIR}/game\n")
# The software renderer chosen before: Return keeps it, and OK writes every key.
file(WRITE "${WORK_DIR}/game/Quendril.ini" "[Quendril]\nUseHardware=0\nPlayerName=Tester\n")
# The game folder holds the shell's screens, as a data folder does.
file(COPY_FILE "${SHELL_SCREENS}" "${WORK_DIR}/game/tollamer.rsf")

set(ENV{XDG_CONFIG_HOME} "${WORK_DIR}/config")
# The sound libraries keep their runtime files there, else in a folder of their own in the
# temporary one that nobody removes.
set(ENV{XDG_RUNTIME_DIR} "${WORK_DIR}/game/runtime")
unset(ENV{QUENDRIL_HEADLESS})
set(ENV{NO_AT_BRIDGE} 1)
# No suppressions are given: a sanitizer build of the chooser carries those of what GTK's libraries
# keep, as a player runs it by hand.
unset(ENV{LSAN_OPTIONS})
# The window tests look for a free display from numbers of their own (-n): two run at once could
# otherwise take the same one, and one of them then finds no display.
execute_process(COMMAND "${XVFB_RUN}" -a -n 100 -s "-noreset -screen 0 1280x1024x24" sh "${PRESS_OK}" "${PELLICOR_EXE}"
                WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 280)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Pellicor under the virtual display ended with ${result}\n${out}\n${err}")
endif()
string(FIND "${out}${err}" "LeakSanitizer" leaks)
if(NOT leaks EQUAL -1)
  message(FATAL_ERROR "Pellicor ended with a leak report\n${out}\n${err}")
endif()
file(READ "${WORK_DIR}/game/Quendril.ini" written)
foreach(line "UseHardware=0" "UseDisplayDeviceGuid=0" "UsePrimaryDisplay=0" "UseMipMapping=1" "AntiAlias=1"
             "PlayerName=Tester")
  string(FIND "${written}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "Pellicor's settings lack ${line}:\n${written}")
  endif()
endforeach()

# The key file naming a folder that is not there: OK says so in the chooser's notice, which names the
# file; after the notice's OK the dialog is still there, and Escape ends it having written nothing.
file(WRITE "${WORK_DIR}/config/Quendril/Registry.ini"
     "[HKEY_LOCAL_MACHINE\\Software\\Marrowfen\\Quendril Demo]\nPath=${WORK_DIR}/gone\n")
execute_process(COMMAND "${XVFB_RUN}" -a -n 100 -s "-noreset -screen 0 1280x1024x24" sh "${PRESS_OK}" "${PELLICOR_EXE}" notice
                WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                TIMEOUT 280)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Pellicor with its notice ended with ${result}\n${out}\n${err}")
endif()
string(FIND "${out}${err}" "LeakSanitizer" leaks)
string(FIND "${err}" "${WORK_DIR}/gone/Quendril.ini could not be written (its folder does not exist)" said)
if(NOT leaks EQUAL -1 OR said EQUAL -1 OR EXISTS "${WORK_DIR}/gone")
  message(FATAL_ERROR "Pellicor's notice of a settings file it cannot write:\n${out}\n${err}")
endif()

# The game on the same file: it starts with the software renderer and writes the choice back.
set(ENV{QUENDRIL_HEADLESS} 1)
set(ENV{QUENDRIL_HEADLESS_FRAMES} 5)
execute_process(COMMAND "${QUENDRIL_EXE}" WORKING_DIRECTORY "${WORK_DIR}/game" RESULT_VARIABLE result TIMEOUT 90)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Quendril ended with ${result}")
endif()
file(READ "${WORK_DIR}/game/Quendril.ini" kept)
string(FIND "${kept}" "UseHardware=0" at)
string(FIND "${kept}" "ScreenWidth=" full)
if(at EQUAL -1 OR full EQUAL -1)
  message(FATAL_ERROR "Quendril did not keep the software renderer:\n${kept}")
endif()
