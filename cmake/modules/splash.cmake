# The start-up picture: tools/splashgen draws it at build time and writes it as
# C++ arrays (palette indices and their palette) that join ryxcore.  The
# generator is built here on its own (ryx_splashgen, linked with nothing)
# because ryxcore depends on its output; the tools loop also builds it as
# `splashgen` for writing the BMP by hand.
add_executable(ryx_splashgen ${CMAKE_SOURCE_DIR}/tools/splashgen/main.cpp)
target_include_directories(ryx_splashgen PRIVATE ${CMAKE_SOURCE_DIR}/src) # vm/version.h only
set(RYX_SPLASH_CPP ${CMAKE_BINARY_DIR}/generated/splash_data.cpp)
add_custom_command(
  OUTPUT ${RYX_SPLASH_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND ryx_splashgen --cpp ${RYX_SPLASH_CPP}
  DEPENDS ryx_splashgen
  COMMENT "Drawing the start-up picture")
target_sources(ryxcore PRIVATE ${RYX_SPLASH_CPP})
