# What `cmake --install` puts into the prefix: the launcher, its desktop entry and its icons in
# the XDG icon theme. Without a prefix of the user's choosing the install is per user, in
# ~/.local, where the launcher's self-update can replace its own executable; a packager passes
# -DCMAKE_INSTALL_PREFIX (or --prefix) as usual. scripts/uninstall.sh removes exactly these files.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT AND DEFINED ENV{HOME})
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local" CACHE PATH "Install prefix" FORCE)
endif()
include(GNUInstallDirs)

install(TARGETS torvilauncher RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The entry names the executable by its absolute path, which is known only at install time
# (`cmake --install --prefix` may choose another prefix than the configured one).
install(CODE "
  set(TORVI_DESKTOP_TEMPLATE \"${PROJECT_SOURCE_DIR}/packaging/torvilauncher.desktop.in\")
  set(TORVI_DESKTOP_STAGING \"${PROJECT_BINARY_DIR}/packaging\")
  set(TORVI_DESKTOP_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(TORVI_DESKTOP_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(SCRIPT ${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake)

foreach(_icon "32x32.png;32x32" "128x128.png;128x128" "128x128@2x.png;256x256")
  list(GET _icon 0 _file)
  list(GET _icon 1 _size)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${_file}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}/apps RENAME torvilauncher.png)
endforeach()
