# Installation on Linux (cmake --install) and its Debian package (cpack):
# the four programs, the desktop entry and its icon in the freedesktop
# sizes, man pages, bash completion for the command-line tools, the docs.
include(GNUInstallDirs)
set(VELT_LINUX ${PROJECT_SOURCE_DIR}/resources/linux)

install(TARGETS velt-flash velt-image velt-bus-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(VELT_MAN_PAGES)
if(TARGET FlashVelt1PE)
  install(TARGETS FlashVelt1PE RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${VELT_LINUX}/FlashVelt1PE.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # Man pages go out compressed, as Debian has them.
  set(page ${PROJECT_BINARY_DIR}/man/FlashVelt1PE.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -n -9 -c ${VELT_LINUX}/FlashVelt1PE.1 > ${page}
    DEPENDS ${VELT_LINUX}/FlashVelt1PE.1)
  add_custom_target(velt-window-man-page ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  add_executable(scale-icon ${VELT_LINUX}/scale_icon.cpp)
  target_link_libraries(scale-icon PRIVATE Qt6::Gui)
  set(VELT_ICONS)
  foreach(size 16 22 24 32 48 64)
    set(icon ${PROJECT_BINARY_DIR}/icons/${size}x${size}/apps/FlashVelt1PE.png)
    add_custom_command(OUTPUT ${icon}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}x${size}/apps
      COMMAND scale-icon ${PROJECT_SOURCE_DIR}/resources/icon.png ${size} ${icon}
      DEPENDS scale-icon ${PROJECT_SOURCE_DIR}/resources/icon.png)
    list(APPEND VELT_ICONS ${icon})
  endforeach()
  add_custom_target(velt-icons ALL DEPENDS ${VELT_ICONS})
  install(DIRECTORY ${PROJECT_BINARY_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()

# The command-line tools' man pages from their own --help and --version.
find_program(VELT_HELP2MAN help2man)
if(VELT_HELP2MAN)
  set(VELT_WHATIS_velt-flash "search a bus of VELT-1 cards and update their firmware")
  set(VELT_WHATIS_velt-image "pack, inspect and unpack VELT-1 firmware images")
  set(VELT_WHATIS_velt-bus-sim "a bus of simulated VELT-1 cards on a pseudo-terminal")
  foreach(program velt-flash velt-image velt-bus-sim)
    set(page ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${VELT_HELP2MAN} --no-info --no-discard-stderr --section=1 --source=velt1flash
              "--name=${VELT_WHATIS_${program}}" --output=${PROJECT_BINARY_DIR}/man/${program}.1 $<TARGET_FILE:${program}>
      COMMAND gzip -n -9 -f ${PROJECT_BINARY_DIR}/man/${program}.1
      DEPENDS ${program})
    list(APPEND VELT_MAN_PAGES ${page})
  endforeach()
  add_custom_target(velt-man-pages ALL DEPENDS ${VELT_MAN_PAGES})
  install(FILES ${VELT_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  # A build without help2man still runs; installing it or packaging it would
  # leave the command-line tools without their man pages, so that stops.
  message(STATUS "help2man not found: the command-line tools' man pages are not made, and installing or "
                 "packaging this build stops (scripts/setup.sh installs help2man; then configure again)")
  install(CODE "message(FATAL_ERROR \"help2man was not found when this build was configured: the man pages of "
               "velt-flash, velt-image and velt-bus-sim would be missing. Install it (scripts/setup.sh) and "
               "configure the build again.\")")
endif()

foreach(program velt-flash velt-image velt-bus-sim)
  install(FILES ${VELT_LINUX}/velt-completion.bash DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
          RENAME ${program})
endforeach()

install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
# The package's own changelog, in Debian's form and compressed.
set(VELT_DEB_CHANGELOG ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${VELT_DEB_CHANGELOG}
  COMMAND gzip -n -9 -c ${VELT_LINUX}/changelog.Debian > ${VELT_DEB_CHANGELOG}
  DEPENDS ${VELT_LINUX}/changelog.Debian)
add_custom_target(velt-deb-changelog ALL DEPENDS ${VELT_DEB_CHANGELOG})
install(FILES ${VELT_DEB_CHANGELOG} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES README.md CHANGELOG.md LICENSE docs/ARCHITECTURE.md docs/PERFORMANCE.md docs/RELIABILITY.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velt1flash)
set(CPACK_PACKAGE_VENDOR "velt1flash")
set(CPACK_PACKAGE_CONTACT "velt1flash maintainers <velt1flash@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware update of VELT-1 PE/RE monitoring-station cards")
set(CPACK_PACKAGE_DESCRIPTION "FlashVelt1PE (a Qt window) and velt-flash search a serial bus of VELT-1\n cards and write new firmware into them; velt-image packs and inspects\n firmware images; velt-bus-sim simulates a bus of cards on a pseudo-terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
include(CPack)
