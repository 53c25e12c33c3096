# What a Linux desktop needs of Markplate, made in build/desktop from data/desktop: the menu entry, the
# file types of diagrams and palettes, the icons (PNG sizes drawn from our SVGs), the AppStream metainfo,
# the manual page and the documents a Debian package carries.
set(MARKPLATE_HOMEPAGE "https://markplate.example.org" CACHE STRING
  "The project's web site, named by the metainfo (screenshots under docs/) and the packages")
set(MARKPLATE_MAINTAINER "The Markplate developers <markplate@example.org>" CACHE STRING
  "Who the packages name as their maintainer")
set(MARKPLATE_LICENSE "LicenseRef-proprietary" CACHE STRING "The project's licence as an SPDX expression")
if(MARKPLATE_LICENSE STREQUAL "LicenseRef-proprietary")
  set(MARKPLATE_DEBIAN_LICENSE "other\n The Markplate developers keep all rights; no licence is granted yet.")
else()
  set(MARKPLATE_DEBIAN_LICENSE "${MARKPLATE_LICENSE}")
endif()
execute_process(COMMAND date -u -R -d "${MARKPLATE_RELEASE_DATE}"
  OUTPUT_VARIABLE MARKPLATE_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE)

set(desktop_source ${CMAKE_SOURCE_DIR}/data/desktop)
set(desktop_build ${CMAKE_BINARY_DIR}/desktop)
set(MARKPLATE_MANUAL_PATH "${CMAKE_INSTALL_PREFIX}/${MARKPLATE_INSTALL_MANUAL_FOLDER}/Markplate.html")
configure_file(${desktop_source}/org.markplate.Markplate.metainfo.xml.in
  ${desktop_build}/${MARKPLATE_APP_ID}.metainfo.xml @ONLY)
configure_file(${desktop_source}/markplate.1 ${desktop_build}/markplate.1 @ONLY)
configure_file(${desktop_source}/copyright.in ${desktop_build}/copyright @ONLY)
foreach(package markplate markplate-gimp)
  set(MARKPLATE_PACKAGE_NAME ${package})
  configure_file(${desktop_source}/changelog.in ${desktop_build}/${package}/changelog @ONLY)
endforeach()

# Debian keeps changelogs and manual pages compressed, without a time stamp.
set(desktop_outputs)
foreach(document markplate/changelog markplate-gimp/changelog markplate.1)
  add_custom_command(OUTPUT ${desktop_build}/${document}.gz
    COMMAND gzip -9 -n -c ${desktop_build}/${document} > ${desktop_build}/${document}.gz
    DEPENDS ${desktop_build}/${document} VERBATIM)
  list(APPEND desktop_outputs ${desktop_build}/${document}.gz)
endforeach()

# Icons: the application's (apps) and the file types' (mimetypes), each as SVG and in the usual sizes.
set(MARKPLATE_ICON_SIZES 16 24 32 48 64 128 256)
set(MARKPLATE_ICONS apps/${MARKPLATE_APP_ID} mimetypes/application-x-markplate-diagram
  mimetypes/application-x-markplate-palette)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  foreach(icon ${MARKPLATE_ICONS})
    get_filename_component(icon_name ${icon} NAME)
    foreach(size ${MARKPLATE_ICON_SIZES})
      set(png ${desktop_build}/icons/hicolor/${size}x${size}/${icon}.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} ${desktop_source}/icons/${icon_name}.svg -o ${png}
        DEPENDS ${desktop_source}/icons/${icon_name}.svg VERBATIM)
      list(APPEND desktop_outputs ${png})
    endforeach()
  endforeach()
else()
  message(STATUS "rsvg-convert not found: the icons are installed as SVG only (scripts/setup-deps.sh installs it)")
endif()
add_custom_target(desktop_files ALL DEPENDS ${desktop_outputs})

if(MARKPLATE_TESTS)
  # The desktop's own validators on the files, the file types as the desktop's MIME database sees them,
  # and the entry's image types against what Qt writes back.
  add_executable(desktop_mime_probe ${CMAKE_SOURCE_DIR}/tests/desktop/desktop_mime_probe.cpp)
  target_link_libraries(desktop_mime_probe PRIVATE Qt6::Gui)
  add_test(NAME desktop_files COMMAND bash ${CMAKE_SOURCE_DIR}/tests/desktop/desktop_files_test.sh
    ${desktop_source} ${desktop_build} $<TARGET_FILE:desktop_mime_probe> ${CMAKE_SOURCE_DIR}/examples/example.zrd
    ${MARKPLATE_PALETTE})
  set_tests_properties(desktop_files PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
