# Install rules. An installed copy is relocatable: the libraries find each
# other, and the help viewer finds them, through paths relative to their own
# folder; the CMake package and the pkg-config files find the prefix from
# where they are.
include(CMakePackageConfigHelpers)

set(QUILO_CMAKE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/quilo20)
set(QUILO_SHARED_LIBRARIES qlowin rwl20 quilo20)
if(TARGET korvor20)
  list(APPEND QUILO_SHARED_LIBRARIES korvor20)
endif()

set_target_properties(${QUILO_SHARED_LIBRARIES} PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS ${QUILO_SHARED_LIBRARIES} EXPORT quilo20Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/quilo20.h ${PROJECT_SOURCE_DIR}/include/korvor20.h
  ${PROJECT_SOURCE_DIR}/include/qlowin_types.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET korvor_viewer)
  set_target_properties(korvor_viewer PROPERTIES INSTALL_RPATH "$ORIGIN/..")
  install(TARGETS korvor_viewer
    RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/${KORVOR_VIEWER_FOLDER})
endif()

# find_package(quilo20): imported targets quilo20::quilo20, quilo20::korvor20,
# quilo20::rwl20 and quilo20::qlowin.
install(EXPORT quilo20Targets NAMESPACE quilo20:: DESTINATION ${QUILO_CMAKE_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/quilo20Config.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/quilo20Config.cmake INSTALL_DESTINATION ${QUILO_CMAKE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/quilo20ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/quilo20Config.cmake
  ${PROJECT_BINARY_DIR}/cmake/quilo20ConfigVersion.cmake DESTINATION ${QUILO_CMAKE_PACKAGE_DIR})

# pkg-config: the prefix is found from the file's own folder.
file(RELATIVE_PATH QUILO_PC_TO_PREFIX "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
foreach(pc quilo20 korvor20)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc
    @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
