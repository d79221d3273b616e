# One interface target carries warnings and sanitizer flags for every target of the project.
add_library(qx_build_options INTERFACE)
add_library(qx::build_options ALIAS qx_build_options)
target_compile_options(qx_build_options INTERFACE -Wall -Wextra)
# The static libraries end up inside the bundle's shared object, so they are built position
# independent; without this, GCC may not inline one library function into another, in case the
# symbol is interposed at load time, which never happens to the bundle's own functions.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(qx_build_options INTERFACE -fno-semantic-interposition)
endif()

if(QX_SANITIZE STREQUAL "address")
  set(_qx_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(QX_SANITIZE STREQUAL "thread")
  set(_qx_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT QX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QX_SANITIZE must be empty, 'address' or 'thread'")
endif()
if(_qx_san)
  target_compile_options(qx_build_options INTERFACE ${_qx_san})
  target_link_options(qx_build_options INTERFACE ${_qx_san})
endif()

# qx_library(name alias SOURCES ...): a static library of one source folder.
function(qx_library name alias)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  add_library(${alias} ALIAS ${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC qx_build_options)
endfunction()
