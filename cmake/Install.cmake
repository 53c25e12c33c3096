# cmake --install: the FHS places. The program in bin; the plug-in library (and the GIMP bridge) in
# lib/<architecture>/markplate; the template palette in share/markplate; the manual in share/doc/markplate; the desktop
# files in share/applications, share/mime, share/metainfo and share/icons. Components: "markplate" (all of
# that but the bridge) and "gimp" (the bridge, also linked from GIMP's folder of system plug-ins).
set(doc_folder ${CMAKE_INSTALL_DATADIR}/doc)
install(TARGETS markplate RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT markplate)
if(TARGET Markplate)
  install(TARGETS Markplate LIBRARY DESTINATION ${MARKPLATE_INSTALL_LIBRARY_FOLDER} COMPONENT markplate
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()
install(FILES ${MARKPLATE_PALETTE} DESTINATION ${MARKPLATE_INSTALL_DATA_FOLDER} COMPONENT markplate)
install(FILES docs/manual.html DESTINATION ${MARKPLATE_INSTALL_MANUAL_FOLDER} RENAME Markplate.html
  COMPONENT markplate)
install(FILES ${manual_pictures} DESTINATION ${MARKPLATE_INSTALL_MANUAL_FOLDER}/manual COMPONENT markplate)

install(FILES data/desktop/${MARKPLATE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT markplate)
install(FILES data/desktop/${MARKPLATE_APP_ID}.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
  COMPONENT markplate)
install(FILES ${desktop_build}/${MARKPLATE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
  COMPONENT markplate)
foreach(icon ${MARKPLATE_ICONS})
  get_filename_component(icon_name ${icon} NAME)
  get_filename_component(icon_context ${icon} DIRECTORY)
  install(FILES data/desktop/icons/${icon_name}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/${icon_context} COMPONENT markplate)
  if(RSVG_CONVERT)
    foreach(size ${MARKPLATE_ICON_SIZES})
      install(FILES ${desktop_build}/icons/hicolor/${size}x${size}/${icon}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/${icon_context} COMPONENT markplate)
    endforeach()
  endif()
endforeach()
install(FILES ${desktop_build}/markplate.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT markplate)
install(FILES ${desktop_build}/copyright ${desktop_build}/markplate/changelog.gz
  DESTINATION ${doc_folder}/markplate COMPONENT markplate)

if(TARGET markplate-gimp)
  install(TARGETS markplate-gimp RUNTIME DESTINATION ${MARKPLATE_INSTALL_LIBRARY_FOLDER} COMPONENT gimp)
  install(FILES ${desktop_build}/copyright ${desktop_build}/markplate-gimp/changelog.gz
    DESTINATION ${doc_folder}/markplate-gimp COMPONENT gimp)
  # GIMP 2.10 looks for system plug-ins in <its prefix>/lib/gimp/2.0/plug-ins, one folder per plug-in. The
  # link there leads to the bridge beside the library it loads.
  pkg_get_variable(GIMP2_PREFIX gimp-2.0 prefix)
  pkg_get_variable(GIMP2_LIBDIR gimp-2.0 gimplibdir)
  file(RELATIVE_PATH gimp_plugins_folder ${GIMP2_PREFIX} ${GIMP2_LIBDIR}/plug-ins/markplate-gimp)
  file(RELATIVE_PATH gimp_link_target /prefix/${gimp_plugins_folder}
    /prefix/${MARKPLATE_INSTALL_LIBRARY_FOLDER}/markplate-gimp)
  install(CODE "
    set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${gimp_plugins_folder}\")
    file(MAKE_DIRECTORY \"\${folder}\")
    file(CREATE_LINK \"${gimp_link_target}\" \"\${folder}/markplate-gimp\" SYMBOLIC)
    message(STATUS \"Installing: \${folder}/markplate-gimp -> ${gimp_link_target}\")"
    COMPONENT gimp)
endif()
