# tessoir_add_graphics(TARGET <target> IMAGES <image>... [OPTIONS <option>...] [OUTPUT_DIR <dir>])
#
# Converts the images in one Tessoir run at build time (so they share the master palette unless
# OPTIONS holds -x) and adds what it writes to the target: the generated C or assembler sources
# are compiled into it and OUTPUT_DIR (default: <binary dir>/tessoir) is added to its include
# path for the headers of --header. The outputs are asked of the program itself at configure
# time (--list-outputs), so they are exactly the files the run writes. The run happens again
# when an image, the options (also back to an earlier set) or the program changes. Tessoir
# leaves unchanged files untouched, so a stamp file records that the run took place and nothing
# depending on an unchanged file is rebuilt.
function(tessoir_add_graphics)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TARGET;OUTPUT_DIR" "IMAGES;OPTIONS")
  if(NOT ARG_TARGET OR NOT ARG_IMAGES)
    message(FATAL_ERROR "tessoir_add_graphics: TARGET and IMAGES are needed")
  endif()
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR "${CMAKE_CURRENT_BINARY_DIR}/tessoir")
  endif()
  file(MAKE_DIRECTORY "${ARG_OUTPUT_DIR}")

  set(images "")
  foreach(image IN LISTS ARG_IMAGES)
    get_filename_component(image "${image}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND images "${image}")
  endforeach()
  # The output folder comes last, so that it wins over any -o in OPTIONS; "--" keeps every
  # image a file whatever its name.
  set(arguments ${ARG_OPTIONS} -o "${ARG_OUTPUT_DIR}/" -- ${images})

  execute_process(COMMAND "${TESSOIR_EXECUTABLE}" --list-outputs ${arguments}
                  OUTPUT_VARIABLE listed RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "tessoir_add_graphics: ${TESSOIR_EXECUTABLE} --list-outputs failed:\n${errors}")
  endif()
  string(STRIP "${listed}" listed)
  string(REPLACE "\n" ";" outputs "${listed}")

  # The stamp of this call (named after the target and the images; another call with both the
  # same gets one of its own), and beside it the arguments of the run. That file is rewritten
  # only when they change, and is then newer than the stamp: other options, also those of an
  # earlier configuration, convert again.
  string(MD5 key "${ARG_TARGET};${images}")
  get_property(used GLOBAL PROPERTY _tessoir_graphics_keys)
  set(name "${key}")
  set(n 1)
  while("${ARG_OUTPUT_DIR}/${name}" IN_LIST used)
    math(EXPR n "${n} + 1")
    set(name "${key}-${n}")
  endwhile()
  set_property(GLOBAL APPEND PROPERTY _tessoir_graphics_keys "${ARG_OUTPUT_DIR}/${name}")
  set(stamp "${ARG_OUTPUT_DIR}/.tessoir-${name}.stamp")
  set(arguments_file "${ARG_OUTPUT_DIR}/.tessoir-${name}.arguments")
  string(REPLACE ";" "\n" arguments_text "${arguments}\n")
  set(previous "")
  if(EXISTS "${arguments_file}")
    file(READ "${arguments_file}" previous)
  endif()
  if(NOT previous STREQUAL arguments_text)
    file(WRITE "${arguments_file}" "${arguments_text}")
  endif()
  add_custom_command(
    OUTPUT "${stamp}"
    BYPRODUCTS ${outputs}
    COMMAND "${TESSOIR_EXECUTABLE}" -q ${arguments}
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS ${images} "${TESSOIR_EXECUTABLE}" "${arguments_file}"
    COMMENT "Converting images with Tessoir: ${ARG_IMAGES}"
    VERBATIM)
  set(sources "")
  foreach(output IN LISTS outputs)
    if(output MATCHES "\\.(c|s)$")
      list(APPEND sources "${output}")
    endif()
  endforeach()
  target_sources(${ARG_TARGET} PRIVATE "${stamp}" ${sources})
  target_include_directories(${ARG_TARGET} PRIVATE "${ARG_OUTPUT_DIR}")
endfunction()
