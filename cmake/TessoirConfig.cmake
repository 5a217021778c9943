# Tessoir's CMake package: the program, and tessoir_add_graphics() to convert images at build
# time. Use: find_package(Tessoir REQUIRED).
include_guard(GLOBAL)

# The program installed beside this file (<prefix>/lib/cmake/Tessoir), unless the project
# names one itself.
if(NOT TESSOIR_EXECUTABLE)
  get_filename_component(_tessoir_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  find_program(TESSOIR_EXECUTABLE tessoir HINTS "${_tessoir_prefix}/bin" NO_DEFAULT_PATH)
  find_program(TESSOIR_EXECUTABLE tessoir)
  unset(_tessoir_prefix)
endif()
if(NOT TESSOIR_EXECUTABLE)
  set(Tessoir_FOUND FALSE)
  set(Tessoir_NOT_FOUND_MESSAGE "the tessoir program was not found; set TESSOIR_EXECUTABLE")
  return()
endif()

include("${CMAKE_CURRENT_LIST_DIR}/TessoirGraphics.cmake")
