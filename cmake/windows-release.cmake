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

# The downloads made from the release folder (scripts/windows-package.sh):
# the zip, the installer and their SHA-256 sums in build-win/dist, signed when
# VELT_SIGN_CERT and VELT_SIGN_KEY name a certificate and its key. Made
# again on each build of the target, as the signing comes from the
# environment.
find_program(VELT_MINGW_STRIP NAMES ${CMAKE_STRIP} x86_64-w64-mingw32-strip REQUIRED)
file(WRITE ${PROJECT_BINARY_DIR}/generated/windows-package.env
  "version=${PROJECT_VERSION}\nstrip=${VELT_MINGW_STRIP}\n")
add_custom_target(windows-package
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/windows-package.sh ${PROJECT_BINARY_DIR}
  USES_TERMINAL
  COMMENT "The Windows downloads: ${PROJECT_BINARY_DIR}/dist")
add_dependencies(windows-package windows-release)
