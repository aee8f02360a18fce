# A launcher executable <name> made of <source> and the asset table of the page in the folder
# <page>, whose factory is context::<factory>(): the real launcher around a page of a test or a
# benchmark in place of the front end.
function(torvi_test_page_launcher name source page factory)
  file(GLOB_RECURSE _page_files CONFIGURE_DEPENDS ${page}/*)
  set(_assets ${CMAKE_CURRENT_BINARY_DIR}/${name}_assets.cpp)
  add_custom_command(
    OUTPUT ${_assets}
    COMMAND asset_generator ${page} ${_assets} ${factory}
    DEPENDS asset_generator ${_page_files}
    VERBATIM)
  add_executable(${name} ${source} ${_assets})
  target_link_libraries(${name} PRIVATE launcher_host framework_assets)
endfunction()
