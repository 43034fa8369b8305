# The base every other folder links against. These files live in app/ but form
# their own target so that core/ and the modules never depend on the driver.
# Header-only parts (text_format.h) are listed to show they belong here.
set(VANDRA_BASE_SOURCES
  diagnostics_log.cpp
  interrupt_handling.cpp
  memory_handling.cpp
  grid_pool.cpp
  platform.cpp
  text_format.h
)
set(_base_src)
foreach(f IN LISTS VANDRA_BASE_SOURCES)
  if(EXISTS "${CMAKE_CURRENT_LIST_DIR}/${f}")
    list(APPEND _base_src "${CMAKE_CURRENT_LIST_DIR}/${f}")
  endif()
endforeach()
configure_file("${CMAKE_CURRENT_LIST_DIR}/version.h.in" "${PROJECT_BINARY_DIR}/generated/app/version.h" @ONLY)
add_library(vandra_base STATIC ${_base_src})
target_include_directories(vandra_base PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
target_link_libraries(vandra_base PUBLIC OpenMP::OpenMP_CXX)
