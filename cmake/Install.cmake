# Installed layout: zup-host in bin, the message API library (which hosts link) in lib, the
# plug-in in lib/zupemail, the public headers, a pkg-config file, the desktop entry and icons.
set(ZUP_PLUGIN_DIR ${CMAKE_INSTALL_LIBDIR}/zupemail)

install(TARGETS ZUPMsgAPI LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
set_target_properties(ZUPEmail PROPERTIES INSTALL_RPATH "$ORIGIN/..")
install(TARGETS ZUPEmail LIBRARY DESTINATION ${ZUP_PLUGIN_DIR})
set_target_properties(zup-host PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS zup-host RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY include/zupemail DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The pkg-config file finds the prefix from its own place, so that the installed tree can move.
file(RELATIVE_PATH ZUP_PREFIX_FROM_PCFILEDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ZUP_PREFIX_FROM_PCFILEDIR "${ZUP_PREFIX_FROM_PCFILEDIR}")
configure_file(host/app/data/zupemail.pc.in ${CMAKE_BINARY_DIR}/zupemail.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zupemail.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
install(FILES host/app/data/zup-host.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48)
    install(FILES src/res/images/icons/128-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME zup-host.png)
endforeach()
