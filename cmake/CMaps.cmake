# The CMap files that composite fonts name (Adobe's CMaps, BSD-licensed, from Debian's
# poppler-data), copied flattened into a "CMAPS" folder beside each program that renders, where
# the engine looks for a CMap that the document's own CMap folder does not hold.
set(RASTRIX_CMAP_SOURCE_DIR "/usr/share/poppler/cMap" CACHE PATH "poppler-data's CMap folder")
file(GLOB_RECURSE RASTRIX_CMAP_FILES LIST_DIRECTORIES false CONFIGURE_DEPENDS
     "${RASTRIX_CMAP_SOURCE_DIR}/*")
# Leave out hidden files and anything that is no CMap (there is none today).
list(FILTER RASTRIX_CMAP_FILES EXCLUDE REGEX "/\\.[^/]*$")

# Copies the CMaps beside the program `target` (built in its folder's binary directory).
function(rastrix_copy_cmaps target)
  if(NOT TARGET ${target})
    return()
  endif()
  if(NOT RASTRIX_CMAP_FILES)
    message(WARNING "No CMap files in ${RASTRIX_CMAP_SOURCE_DIR} (install poppler-data): "
                    "composite fonts with named CMaps will not show their text")
    return()
  endif()
  get_target_property(dir ${target} BINARY_DIR)
  # Programs built in one folder share one copy.
  string(MAKE_C_IDENTIFIER "cmaps_${dir}" copy)
  if(NOT TARGET ${copy})
    set(stamp "${dir}/CMAPS/.copied")
    add_custom_command(
      OUTPUT "${stamp}"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${dir}/CMAPS"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${RASTRIX_CMAP_FILES} "${dir}/CMAPS"
      COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
      DEPENDS ${RASTRIX_CMAP_FILES}
      COMMENT "Copying the CMap files to ${dir}/CMAPS"
      VERBATIM)
    add_custom_target(${copy} DEPENDS "${stamp}")
  endif()
  add_dependencies(${target} ${copy})
endfunction()
