# The wave files the sound tests play, made by sox and espeak-ng (Debian sox, espeak-ng) into OUT.
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")

function(make_wav)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${OUT}" RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${result}): ${errors}")
  endif()
endfunction()

make_wav(sox -n -r 22050 -b 16 -c 1 tone.wav synth 0.5 sine 440)
make_wav(sox -n -r 11025 -b 8 -c 2 tone8.wav synth 0.5 sine 440)
make_wav(sox -n -r 22050 -b 16 -c 1 long.wav synth 10 sine 440)
make_wav(sox -n -r 22050 -b 24 -c 1 deep.wav synth 0.5 sine 440)
make_wav(espeak-ng -w speech.wav "move out")
# Written to a pipe, espeak-ng cannot know its sizes and declares 0x7FFFF000 bytes of samples.
execute_process(COMMAND espeak-ng --stdout "hold" OUTPUT_FILE "${OUT}/piped.wav" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "espeak-ng --stdout failed (${result})")
endif()
