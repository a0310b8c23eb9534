# The reference pages: refgen writes them from the tables into the build's
# docs folder at every build; the tests docs.<page> fail when the copy in
# docs/ differs (a stale page), and `make docs` (target update_docs) copies
# the fresh ones there.
set(RYX_REF_PAGES instructions.md builtins.md keys.md)
set(RYX_REF_DIR ${CMAKE_BINARY_DIR}/docs)
set(RYX_REF_OUTPUTS)
foreach(page ${RYX_REF_PAGES})
  list(APPEND RYX_REF_OUTPUTS ${RYX_REF_DIR}/${page})
endforeach()
add_custom_command(
  OUTPUT ${RYX_REF_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RYX_REF_DIR}
  COMMAND refgen ${RYX_REF_DIR}
  DEPENDS refgen
  COMMENT "Writing the reference pages")
add_custom_target(ref_pages ALL DEPENDS ${RYX_REF_OUTPUTS})
add_custom_target(update_docs
  COMMAND ${CMAKE_COMMAND} -E copy ${RYX_REF_OUTPUTS} ${CMAKE_SOURCE_DIR}/docs
  DEPENDS ref_pages)
