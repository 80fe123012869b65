# Message symbols are named once, in objects/MessageSymbols.h: a local `kSymbol... = N` constant
# anywhere else fails this check. The Huffman coder's alphabet size (kSymbolCount = 257) is no
# message symbol and stays where it is.
# Run: cmake -DSOURCE_DIR=<repository> -P MessageSymbolCheck.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

file(GLOB top LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
set(sources "")
foreach(entry IN LISTS top)
  # Build trees and hidden folders hold no sources of ours.
  if(entry MATCHES "^build" OR entry MATCHES "^\\." OR NOT IS_DIRECTORY ${SOURCE_DIR}/${entry})
    continue()
  endif()
  file(GLOB_RECURSE found RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${entry}/*.cpp ${SOURCE_DIR}/${entry}/*.h)
  list(APPEND sources ${found})
endforeach()

set(offenders "")
foreach(source IN LISTS sources)
  if(source STREQUAL "objects/MessageSymbols.h")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "kSymbol[A-Za-z0-9_]*[ \t]*=[ \t]*[0-9]")
  # A list item ends at a semicolon, so each item is matched again.
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "kSymbol[A-Za-z0-9_]*[ \t]*=[ \t]*[0-9]" OR line MATCHES "kSymbolCount[ \t]*=[ \t]*257")
      continue()
    endif()
    string(STRIP "${line}" line)
    list(APPEND offenders "${source}: ${line}")
  endforeach()
endforeach()

list(LENGTH sources checked)
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "Message symbols belong in objects/MessageSymbols.h; local constants found:\n  ${text}")
endif()
message(STATUS "${checked} sources checked: no local message-symbol constants")
