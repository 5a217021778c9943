# tessoir_add_graphics(TARGET <target> IMAGES <image>... [OPTIONS <option>...] [OUTPUT_DIR <dir>])
# tessoir_add_graphics(TARGET <target> MANIFEST <file> [OPTIONS <option>...] [OUTPUT_DIR <dir>])
#
# The MANIFEST form converts every group of the manifest in one run (see _tessoir_add_manifest).
#
# Converts the images in one Tessoir run at build time (so they share the master palette unless
# OPTIONS holds -x) and adds what it writes to the target: the generated C or assembler sources
# are compiled into it and OUTPUT_DIR (default: <binary dir>/tessoir) is added to its include
# path for the headers of --header. The outputs are asked of the program itself at configure
# time (--list-outputs), so they are exactly the files the run writes. The run happens again
# when an image, the options (also back to an earlier set) or the program changes. Tessoir
# leaves unchanged files untouched, so a stamp file records that the run took place and nothing
# depending on an unchanged file is rebuilt.
# Writes a run's arguments to `file`, one a line, only when they differ from what it holds: the
# build step depends on it, so any change of options (also back to an earlier set) converts
# again, and an unchanged set converts nothing.
function(_tessoir_keep_arguments file arguments)
  string(REPLACE ";" "\n" text "${arguments}\n")
  set(previous "")
  if(EXISTS "${file}")
    file(READ "${file}" previous)
  endif()
  if(NOT previous STREQUAL text)
    file(WRITE "${file}" "${text}")
  endif()
endfunction()

function(tessoir_add_graphics)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TARGET;OUTPUT_DIR;MANIFEST" "IMAGES;OPTIONS")
  if(ARG_TARGET AND ARG_MANIFEST AND NOT ARG_IMAGES)
    _tessoir_add_manifest("${ARG_TARGET}" "${ARG_MANIFEST}" "${ARG_OUTPUT_DIR}" "${ARG_OPTIONS}")
    return()
  endif()
  if(NOT ARG_TARGET OR NOT ARG_IMAGES OR ARG_MANIFEST)
    message(FATAL_ERROR "tessoir_add_graphics: TARGET and either IMAGES or MANIFEST are needed")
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
  _tessoir_keep_arguments("${arguments_file}" "${arguments}")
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

# The groups of a manifest converted in one run into output_dir, whose sources the target
# compiles. The outputs are asked of the program at configure time, which runs again when the
# manifest changes, or a folder its patterns search (its groups may name other files then). The run's dependency file names the
# manifest, every picture and the folders its patterns searched, so the run happens again when
# any of them changes (a picture added to such a folder too), or the options or the program;
# Tessoir leaves the files of unchanged groups untouched, and nothing built from them is rebuilt.
function(_tessoir_add_manifest target manifest output_dir options)
  if(NOT output_dir)
    set(output_dir "${CMAKE_CURRENT_BINARY_DIR}/tessoir")
  endif()
  file(MAKE_DIRECTORY "${output_dir}")
  get_filename_component(manifest "${manifest}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")
  # The output folder comes last, so that it wins over any -o in the options.
  set(arguments ${options} "--manifest=${manifest}" -o "${output_dir}/")

  execute_process(COMMAND "${TESSOIR_EXECUTABLE}" --list-outputs ${arguments}
                  OUTPUT_VARIABLE listed RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "tessoir_add_graphics: ${TESSOIR_EXECUTABLE} --list-outputs failed:\n${errors}")
  endif()
  string(STRIP "${listed}" listed)
  string(REPLACE "\n" ";" outputs "${listed}")
  # A picture added to a folder that a pattern searches, or taken away, changes the outputs.
  execute_process(COMMAND "${TESSOIR_EXECUTABLE}" --list-inputs ${arguments}
                  OUTPUT_VARIABLE listed RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "tessoir_add_graphics: ${TESSOIR_EXECUTABLE} --list-inputs failed:\n${errors}")
  endif()
  string(STRIP "${listed}" listed)
  string(REPLACE "\n" ";" inputs "${listed}")
  foreach(input IN LISTS inputs)
    if(IS_DIRECTORY "${input}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${input}")
    endif()
  endforeach()

  # Named after the manifest, and the dependency file after the outputs too: when the groups
  # name other files, the run that writes them is due. Beside it the run's arguments, rewritten
  # only when they change, so that other options convert again.
  string(MD5 key "${target};${manifest}")
  string(MD5 outputs_key "${outputs}")
  set(depfile "${output_dir}/.tessoir-${key}-${outputs_key}.d")
  set(arguments_file "${output_dir}/.tessoir-${key}.arguments")
  _tessoir_keep_arguments("${arguments_file}" "${arguments}")
  add_custom_command(
    OUTPUT "${depfile}"
    BYPRODUCTS ${outputs}
    COMMAND "${TESSOIR_EXECUTABLE}" -q ${arguments} "--depfile=${depfile}"
    DEPENDS "${manifest}" "${TESSOIR_EXECUTABLE}" "${arguments_file}"
    DEPFILE "${depfile}"
    COMMENT "Converting the pictures of ${manifest} with Tessoir"
    VERBATIM)
  set(sources "")
  foreach(output IN LISTS outputs)
    if(output MATCHES "\\.(c|s)$")
      list(APPEND sources "${output}")
    endif()
  endforeach()
  target_sources(${target} PRIVATE "${depfile}" ${sources})
  target_include_directories(${target} PRIVATE "${output_dir}")
endfunction()
