# Runs at install time (install(SCRIPT)): writes the desktop entry with the executable's path in
# the prefix being installed to, quoted and escaped as the Desktop Entry Specification asks.
set(_exec "${CMAKE_INSTALL_PREFIX}/${TORVI_DESKTOP_BINDIR}/torvilauncher")
# Inside a quoted argument these four take a backslash; then every backslash is doubled by the
# general string escaping; "%" introduces field codes.
string(REPLACE "\\" "\\\\" _exec "${_exec}")
string(REPLACE "\"" "\\\"" _exec "${_exec}")
string(REPLACE "`" "\\`" _exec "${_exec}")
string(REPLACE "$" "\\$" _exec "${_exec}")
string(REPLACE "\\" "\\\\" _exec "${_exec}")
string(REPLACE "%" "%%" _exec "${_exec}")
set(TORVI_DESKTOP_EXEC "\"${_exec}\"")
configure_file("${TORVI_DESKTOP_TEMPLATE}" "${TORVI_DESKTOP_STAGING}/torvilauncher.desktop" @ONLY)
file(INSTALL "${TORVI_DESKTOP_STAGING}/torvilauncher.desktop"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/${TORVI_DESKTOP_DATADIR}/applications")
