# The Windows release folder, made by every build: the three programs and
# README-windows.txt, ready to zip. Each program is one static file.
set(VELT_RELEASE_DIR ${PROJECT_BINARY_DIR}/release)
set(VELT_RELEASE_README ${PROJECT_BINARY_DIR}/generated/README-windows.txt)
configure_file(${PROJECT_SOURCE_DIR}/resources/windows/README-windows.txt.in ${VELT_RELEASE_README} @ONLY
  NEWLINE_STYLE CRLF)
add_custom_target(windows-release ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELT_RELEASE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:FlashVelt1PE> $<TARGET_FILE:velt-flash>
    $<TARGET_FILE:velt-image> ${VELT_RELEASE_README} ${VELT_RELEASE_DIR}
  COMMENT "The release folder: ${VELT_RELEASE_DIR}")
add_dependencies(windows-release FlashVelt1PE velt-flash velt-image)
