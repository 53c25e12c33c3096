# Debian packages made with CPack from a build folder (scripts/package.sh): "markplate" (the program, the
# plug-in library, the palette, the manual and the desktop files) and, where the GIMP bridge is built,
# "markplate-gimp". Depends comes from dpkg-shlibdeps; the version is the project's.
# The packages take what scripts/package.sh (or scripts/test.sh) built: installing builds nothing more.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME markplate)
set(CPACK_PACKAGE_VENDOR "The Markplate developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${MARKPLATE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL markplate)
if(TARGET markplate-gimp)
  list(APPEND CPACK_COMPONENTS_ALL gimp)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${MARKPLATE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${MARKPLATE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_MARKPLATE_PACKAGE_NAME markplate)
# Qt finds its window system plug-ins at run time, so dpkg-shlibdeps cannot see them.
set(CPACK_DEBIAN_MARKPLATE_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_MARKPLATE_PACKAGE_RECOMMENDS "qt6-wayland, fonts-liberation2, xdg-utils")
set(CPACK_DEBIAN_MARKPLATE_PACKAGE_SUGGESTS "markplate-gimp, wl-clipboard")
set(CPACK_DEBIAN_MARKPLATE_DESCRIPTION "puts text and vector graphics onto raster images
Markplate opens a vector drawing page over a picture, on which text with
inline markup, shapes, flowchart symbols, arrows, glued connectors, curves
and pictures are drawn on three layers with undo and redo. The drawing is
applied to the image, plain or antialiased, and the image is written back in
its own format.

This package holds the markplate program with its editor, the template
palette, the manual, and the desktop's menu entry, file types and icons.")

set(CPACK_DEBIAN_GIMP_PACKAGE_NAME markplate-gimp)
set(CPACK_DEBIAN_GIMP_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_GIMP_PACKAGE_DEPENDS "gimp (>= 2.10), markplate (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_GIMP_DESCRIPTION "GIMP plug-in that opens the Markplate editor over a layer
The plug-in adds Filters > Plugins > Text and vector graphics... to GIMP 2.10:
it opens the Markplate editor over the current layer and applies the drawing
to it. Scripts call it non-interactively with a diagram file.")

include(CPack)
