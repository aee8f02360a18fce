# The launcher's addresses and update key: defaults in settings/build-settings.json, each
# overridable with -DTORVI_SETTING_<name>=value. The C++ side gets a generated header, the
# front end the same values as a generated JSON file.
set(TORVI_SETTINGS_DEFAULTS ${PROJECT_SOURCE_DIR}/settings/build-settings.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TORVI_SETTINGS_DEFAULTS})
file(READ ${TORVI_SETTINGS_DEFAULTS} _settings_json)
string(JSON _count LENGTH "${_settings_json}")
math(EXPR _last "${_count} - 1")

set(_header "// Generated from settings/build-settings.json by CMake; do not edit.\n#pragma once\n\nnamespace context::settings {\n")
set(_frontend_json "{}")
foreach(_i RANGE ${_last})
  string(JSON _name MEMBER "${_settings_json}" ${_i})
  string(JSON _default GET "${_settings_json}" ${_name})
  set(TORVI_SETTING_${_name} "${_default}" CACHE STRING "Build setting ${_name}")
  set(_value "${TORVI_SETTING_${_name}}")
  string(APPEND _header "inline constexpr char k_${_name}[] = \"${_value}\";\n")
  string(JSON _frontend_json SET "${_frontend_json}" ${_name} "\"${_value}\"")
endforeach()
string(APPEND _header "}  // namespace context::settings\n")

file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/context/build_settings.h CONTENT "${_header}")
set(TORVI_FRONTEND_SETTINGS ${PROJECT_BINARY_DIR}/generated/frontend-settings.json)
file(CONFIGURE OUTPUT ${TORVI_FRONTEND_SETTINGS} CONTENT "${_frontend_json}\n")
