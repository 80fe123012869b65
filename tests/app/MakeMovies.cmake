# Makes the tiny MPEG-1 movies the movie tests play: 160x120 with sound, 320x120 and 160x240
# without, one second of colour bars at 25 frames a second each.
cmake_minimum_required(VERSION 3.25)
find_program(FFMPEG ffmpeg REQUIRED)
file(MAKE_DIRECTORY "${OUT}")
foreach(movie tiny:160x120:sound wide:320x120:none tall:160x240:none)
  string(REPLACE ":" ";" parts "${movie}")
  list(GET parts 0 name)
  list(GET parts 1 size)
  list(GET parts 2 audio)
  set(sound "")
  if(audio STREQUAL "sound")
    set(sound -f lavfi -i sine=frequency=440:sample_rate=44100 -c:a mp2)
  endif()
  execute_process(
    COMMAND "${FFMPEG}" -v error -y -f lavfi -i "smptebars=rate=25:size=${size}" ${sound} -t 1
            -c:v mpeg1video -f mpeg "${OUT}/${name}.mpg"
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ffmpeg could not make ${name}.mpg")
  endif()
endforeach()
