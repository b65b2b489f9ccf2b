# `cmake --install` lays the game out as a Linux desktop expects (GNUInstallDirs):
#   bin/swell, bin/swell-sim, bin/swell-solve
#   share/swell/assets/            the checked-in data
#   share/swell/assets-generated/  the sprites and sounds tools/assetgen made (its CMakeLists.txt)
#   share/swell/solutions/         the levels' winning scripts, for swell --contact-sheet --at-win
#   share/applications/swell.desktop
#   share/icons/hicolor/NxN/apps/swell.png
# The programs find share/swell from their own place (installedDataFolder in
# src/engine/data/assets.cpp), so the prefix can be anywhere.
install(TARGETS swell swell-sim swell-solve RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/assets/" DESTINATION "${SWELL_INSTALL_DATA_DIR}/assets")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/tests/levels/" DESTINATION "${SWELL_INSTALL_DATA_DIR}/solutions"
        FILES_MATCHING PATTERN "*.solution.json")
install(FILES "${CMAKE_CURRENT_LIST_DIR}/swell.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

# The .deb: `cpack -G DEB` in the build folder (README, "Installing the game").
set(CPACK_PACKAGE_NAME swell)
set(CPACK_PACKAGE_VENDOR "The swell developers")
set(CPACK_PACKAGE_CONTACT "The swell developers <swell@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "One-finger 3D physics puzzle game")
# One line a line of the control file, short enough for a terminal.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Hold a finger or the mouse button on the screen: the beam makes the object"
       "it hits grow in size and mass. Vehicles drive faster as they grow, platforms"
       "give way under large objects, cannons fire harder and characters fight by"
       "size. A level is won when its goals are met.")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# A package carries stripped programs, as Debian's own do; the build keeps its debug info.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The runtime libraries come from what the programs link, as Debian's own packages compute them;
# without dpkg-shlibdeps, the list they link today. What no link shows is named either way: the
# UI's font (textures.cpp) and the GL loaders SDL opens at run time.
set(swell_runtime_depends "fonts-dejavu-core, libegl1, libgl1")
find_program(SWELL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SWELL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${swell_runtime_depends}")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${swell_runtime_depends}, libc6, libstdc++6, libgcc-s1, \
libsdl2-2.0-0, libsdl2-image-2.0-0, libsdl2-mixer-2.0-0, libsdl2-ttf-2.0-0, libbullet3.24, \
libbox2d2, libsqlite3-0, libcurl4, libgles2")
endif()
# Mesa's drivers, for a machine that has no others.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, libegl-mesa0, libglx-mesa0")
include(CPack)
