# The built game and its chooser run as a player runs them where they cannot do what is asked, each
# as a child process with a bounded wait: what they say on standard error and how they end. Words
# that are none of the game's, a folder without the game's data, a second copy, no fonts, the
# chooser without a display or on one that no server answers, and a named pipe in place of a world
# file (refused at once: the mission cannot be loaded, and the game ends as one that cannot go on).
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/empty" "${WORK_DIR}/runtime" "${WORK_DIR}/game/Scenarios" "${WORK_DIR}/nofonts")
file(CHMOD "${WORK_DIR}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# The smallest data folder: the shell's screens, and the texts of its message box.
file(COPY_FILE "${SHELL_SCREENS}" "${WORK_DIR}/game/tollamer.rsf")
get_filename_component(source "${SHELL_SCREENS}/../../../.." ABSOLUTE)
file(WRITE "${WORK_DIR}/game/text/languages.dir" "1\nEnglish\n")
file(MAKE_DIRECTORY "${WORK_DIR}/game/text/English")
file(COPY_FILE "${source}/data/text/DialogText.txt" "${WORK_DIR}/game/text/English/DialogText.txt")
set(ENV{XDG_RUNTIME_DIR} "${WORK_DIR}/runtime")
set(ENV{QUENDRIL_HEADLESS} 1)
set(ENV{QUENDRIL_HEADLESS_FRAMES} 5)
unset(ENV{QUENDRIL_FONT_DIR})
unset(ENV{FONTCONFIG_FILE})

set(failures "")
# Runs a command in a folder; out, err and result are set in the caller.
macro(run_in folder)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${folder}" RESULT_VARIABLE result OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 60)
endmacro()
# Each text must be in what the run said.
function(expect_said what said)
  foreach(text IN LISTS ARGN)
    string(FIND "${said}" "${text}" at)
    if(at EQUAL -1)
      set(failures "${failures}\n${what}: \"${text}\" was not said:\n${said}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()
function(expect_result what result expected)
  if(NOT "${result}" STREQUAL "${expected}")
    set(failures "${failures}\n${what}: ended with ${result}, not ${expected}" PARENT_SCOPE)
  endif()
endfunction()

# "--help" and "-h" are no start words: the game starts as without them, here outside its data
# folder, and prints no text of its own.
foreach(flag --help -h)
  run_in("${WORK_DIR}/empty" "${QUENDRIL_EXE}" ${flag})
  expect_result("${flag}" "${result}" 1)
  expect_said("${flag}" "${err}" "${WORK_DIR}/empty" "resourcefiles.txt")
  if(NOT out STREQUAL "")
    set(failures "${failures}\n${flag}: printed \"${out}\"")
  endif()
endforeach()

# A folder without the game's data: which folder, and how to make the one it needs.
run_in("${WORK_DIR}/empty" "${QUENDRIL_EXE}")
expect_result("outside the data folder" "${result}" 1)
expect_said("outside the data folder" "${err}" "${WORK_DIR}/empty" "resourcefiles.txt" "make run" "make data")

# A second copy (the first one's lock held here by flock) ends with 1 at once, saying nothing and
# leaving no log.
find_program(FLOCK flock)
if(FLOCK)
  file(REMOVE "${WORK_DIR}/game/Debug.txt")
  run_in("${WORK_DIR}/game" "${FLOCK}" -o "${WORK_DIR}/runtime/Quendril.lock" "${QUENDRIL_EXE}")
  expect_result("a second copy" "${result}" 1)
  if(NOT err STREQUAL "" OR NOT out STREQUAL "")
    set(failures "${failures}\na second copy said \"${out}${err}\"")
  endif()
  if(EXISTS "${WORK_DIR}/game/Debug.txt")
    set(failures "${failures}\na second copy left a log")
  endif()
endif()

# No Liberation faces where fontconfig looks: the missing face is named, and the game does not run on.
file(WRITE "${WORK_DIR}/fonts.conf"
     "<?xml version=\"1.0\"?>\n<fontconfig><dir>${WORK_DIR}/nofonts</dir><cachedir>${WORK_DIR}/fontcache</cachedir></fontconfig>\n")
set(ENV{FONTCONFIG_FILE} "${WORK_DIR}/fonts.conf")
run_in("${WORK_DIR}/game" "${QUENDRIL_EXE}")
unset(ENV{FONTCONFIG_FILE})
expect_result("no fonts" "${result}" 1)
expect_said("no fonts" "${err}" "Liberation Sans Regular is not installed" "fonts-liberation")

# A named pipe in place of the world file: refused at once, as a missing file is; the mission cannot
# be loaded, which the game says before it ends with 2.
file(REMOVE "${WORK_DIR}/game/Debug.txt")
execute_process(COMMAND mkfifo "${WORK_DIR}/game/Scenarios/ridge.KAZ" RESULT_VARIABLE made)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "mkfifo ended with ${made}")
endif()
run_in("${WORK_DIR}/game" "${QUENDRIL_EXE}" gogogo kazfile=ridge.KAZ)
expect_result("a pipe for the world file" "${result}" 2)
expect_said("a pipe for the world file" "${err}" "Refusing to read" "ridge.KAZ: it is a named pipe"
            "Quendril: The mission could not be started.")
set(log "")
if(EXISTS "${WORK_DIR}/game/Debug.txt")
  file(READ "${WORK_DIR}/game/Debug.txt" log)
endif()
expect_said("a pipe for the world file" "${log}" "Cannot open .KAZ file"
            "Fatal: The mission could not be started: the game ends here")

# The chooser without a display says so, and ends as a dialog that could not be shown.
unset(ENV{QUENDRIL_HEADLESS})
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
run_in("${WORK_DIR}/empty" "${PELLICOR_EXE}")
expect_result("the chooser without a display" "${result}" 1)
expect_said("the chooser without a display" "${err}" "no display" "DISPLAY")

# The chooser on a display that no server answers (a closed session's) says which, and ends as
# without a display.
set(number 4000)
while(EXISTS "/tmp/.X11-unix/X${number}" OR EXISTS "/tmp/.X${number}-lock")
  math(EXPR number "${number} + 1")
endwhile()
set(ENV{DISPLAY} ":${number}")
run_in("${WORK_DIR}/empty" "${PELLICOR_EXE}")
unset(ENV{DISPLAY})
expect_result("the chooser on a display no server answers" "${result}" 1)
expect_said("the chooser on a display no server answers" "${err}" "could not open the display :${number}")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
