# One folder of sources becomes one static, position-independent library that
# the shared libraries link whole. A folder without sources yet is an interface
# library, so the targets above it link the same way before and after it grows.
function(quilo_module name)
  cmake_parse_arguments(M "" "DIR" "DEPS" ${ARGN})
  if(NOT M_DIR)
    set(M_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${M_DIR}/*.cpp ${M_DIR}/*.c)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# One GoogleTest executable per test folder: every *_test.cpp in it.
function(quilo_tests name)
  cmake_parse_arguments(T "" "DIR" "LIBS" ${ARGN})
  if(NOT T_DIR)
    set(T_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${T_DIR}/*_test.cpp ${T_DIR}/*_fixture.cpp)
  if(NOT srcs)
    return()
  endif()
  # Every test process runs against the private machine of tests/PrivateMachine.cpp.
  add_executable(${name} ${srcs} $<TARGET_OBJECTS:quilo_private_machine>)
  # Modules are linked whole so that classes registered at load are present
  # even when no test names them directly.
  quilo_link_whole(${name} ${T_LIBS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${T_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    QUILO_TEST_DATA_DIR="${T_DIR}/data"
    QUILO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Test names are gtest's own (a parameterised case names itself), never a
  # printout of its parameter, so they are the same in every build.
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

# Link a list of static modules whole into a shared library.
function(quilo_link_whole target)
  foreach(lib ${ARGN})
    get_target_property(type ${lib} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      # The archive is taken whole once through a linker option; the plain
      # item brings its usage requirements, and when it comes again through
      # another module's dependencies it adds nothing (no feature conflict).
      target_link_options(${target} PRIVATE
        "SHELL:-Wl,--whole-archive $<TARGET_FILE:${lib}> -Wl,--no-whole-archive")
      target_link_libraries(${target} PRIVATE ${lib})
    else()
      target_link_libraries(${target} PRIVATE ${lib})
    endif()
  endforeach()
endfunction()
