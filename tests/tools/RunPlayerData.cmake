# `make run`'s copy of the demo set into the player's folder, on a small set standing in for
# build/data: the set's files replace the older set's (whose files the new one lacks are gone), what
# the player has there is kept (settings, log, campaigns, screenshots, a file of their own), a copy
# already up to date is left alone, and a new user's folder is made under ~/.local/share.
find_program(MAKE_PROGRAM make)
if(NOT MAKE_PROGRAM)
  message("PLAYER-DATA-SKIPPED: make is missing")
  return()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
set(repo "${WORK_DIR}/repo")
set(player "${WORK_DIR}/share/quendril")
file(COPY "${SOURCE_DIR}/Makefile" DESTINATION "${repo}")
file(WRITE "${repo}/build/data/resourcefiles.txt" "new set\n")
file(WRITE "${repo}/build/data/Scenarios/ridge.KAZ" "new set\n")
file(MAKE_DIRECTORY "${repo}/build/data/save")
# The player's folder as an older set and a few runs left it.
file(WRITE "${player}/resourcefiles.txt" "old set\n")
file(WRITE "${player}/Scenarios/old.KAZ" "old set\n")
foreach(mine Quendril.ini Debug.txt save/Mine/campaign.svc save/Mine/ridge.Sav TollamerScreenShot0.BMP notes.txt)
  file(WRITE "${player}/${mine}" "the player's\n")
endforeach()
file(TOUCH "${player}/.demo-set")
execute_process(COMMAND sleep 1)
file(TOUCH "${repo}/build/data.stamp")

set(failures "")
# The copy as `make run` makes it, without building the set or installing anything.
macro(copy_set)
  execute_process(COMMAND "${MAKE_PROGRAM}" --no-print-directory -C "${repo}" -o data -o deps-run player-data
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "make player-data ended with ${result}\n${out}\n${err}")
  endif()
endmacro()
function(expect_file path text)
  set(read "")
  if(EXISTS "${path}")
    file(READ "${path}" read)
  endif()
  if(NOT read STREQUAL text)
    set(failures "${failures}\n${path} holds \"${read}\", not \"${text}\"" PARENT_SCOPE)
  endif()
endfunction()

set(ENV{XDG_DATA_HOME} "${WORK_DIR}/share")
copy_set()
expect_file("${player}/resourcefiles.txt" "new set\n")
expect_file("${player}/Scenarios/ridge.KAZ" "new set\n")
foreach(mine Quendril.ini Debug.txt save/Mine/campaign.svc save/Mine/ridge.Sav TollamerScreenShot0.BMP notes.txt)
  expect_file("${player}/${mine}" "the player's\n")
endforeach()
if(EXISTS "${player}/Scenarios/old.KAZ")
  set(failures "${failures}\nthe older set's file is still there")
endif()

# Up to date: nothing is written again.
file(WRITE "${player}/Scenarios/ridge.KAZ" "left alone\n")
copy_set()
expect_file("${player}/Scenarios/ridge.KAZ" "left alone\n")

# A new user: no XDG_DATA_HOME, the folder under ~/.local/share.
unset(ENV{XDG_DATA_HOME})
set(ENV{HOME} "${WORK_DIR}/home")
copy_set()
expect_file("${WORK_DIR}/home/.local/share/quendril/resourcefiles.txt" "new set\n")

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
