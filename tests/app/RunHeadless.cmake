# Runs the game headless for 30 frames in a folder that holds only the shell's screens (a folder
# without them is no data folder, which the start errors test covers): it must quit with 0 and leave
# its debug log and settings file behind.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/runtime")
file(COPY_FILE "${SHELL_SCREENS}" "${WORK_DIR}/tollamer.rsf")
# The game takes its lock only in a folder that is its user's alone.
file(CHMOD "${WORK_DIR}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
set(ENV{QUENDRIL_HEADLESS} 1)
set(ENV{QUENDRIL_HEADLESS_FRAMES} 30)
# A lock folder of its own, so that a game running on the machine does not stop this one.
set(ENV{XDG_RUNTIME_DIR} "${WORK_DIR}/runtime")
execute_process(COMMAND "${QUENDRIL_EXE}" WORKING_DIRECTORY "${WORK_DIR}" RESULT_VARIABLE result
                TIMEOUT 240)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Quendril ended with ${result}")
endif()
foreach(name Debug.txt Quendril.ini)
  if(NOT EXISTS "${WORK_DIR}/${name}")
    message(FATAL_ERROR "Quendril left no ${name}")
  endif()
endforeach()
