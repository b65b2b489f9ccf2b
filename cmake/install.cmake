# `cmake --install` lays the game out as a Linux desktop expects (GNUInstallDirs):
#   bin/swell, bin/swell-sim, bin/swell-solve
#   share/swell/assets/            the checked-in data
#   share/swell/assets-generated/  the sprites and sounds tools/assetgen made (its CMakeLists.txt)
#   share/swell/solutions/         the levels' winning scripts, for swell --contact-sheet --at-win
#   share/applications/swell.desktop
#   share/icons/hicolor/NxN/apps/swell.png
#   share/man/man6/, share/doc/swell/ (the programs' pages; the copyright file and changelog)
# The programs find share/swell from their own place (installedDataFolder in
# src/engine/data/assets.cpp), so the prefix can be anywhere.
install(TARGETS swell swell-sim swell-solve RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/assets/" DESTINATION "${SWELL_INSTALL_DATA_DIR}/assets")
install(DIRECTORY "${PROJECT_SOURCE_DIR}/tests/levels/" DESTINATION "${SWELL_INSTALL_DATA_DIR}/solutions"
        FILES_MATCHING PATTERN "*.solution.json")
install(FILES "${CMAKE_CURRENT_LIST_DIR}/swell.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")

# The collector and its service, for a server rather than a player's machine: only in its own
# package (`cpack`) or when asked for (`cmake --install build --component collector`), never in
# a plain `cmake --install`.
install(TARGETS swell-collector swell-collector-load RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
        COMPONENT collector EXCLUDE_FROM_ALL)
# systemd looks in lib/, not in the multiarch library folder GNUInstallDirs names under /usr.
install(FILES "${PROJECT_SOURCE_DIR}/packaging/swell-collector.service"
        DESTINATION lib/systemd/system COMPONENT collector EXCLUDE_FROM_ALL)
install(FILES "${PROJECT_SOURCE_DIR}/packaging/collector.env.example"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/swell-collector/examples" COMPONENT collector
        EXCLUDE_FROM_ALL)

# Each package carries the copyright file Debian expects of it.
configure_file("${PROJECT_SOURCE_DIR}/packaging/copyright" "${PROJECT_BINARY_DIR}/packaging/copyright"
               @ONLY)
# And, a native package's, its changelog: one entry for this version, dated by SOURCE_DATE_EPOCH
# when it is set, so two builds of one release make the same file; else today, the day only, so
# that configuring again the same day leaves the file as it was.
string(TIMESTAMP swell_changelog_date "%a, %d %b %Y 00:00:00 +0000" UTC)
foreach(package swell swell-collector)
  string(CONCAT entry "${package} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
         "  * Release ${PROJECT_VERSION}.\n\n"
         " -- ${SWELL_PACKAGE_MAINTAINER}  ${swell_changelog_date}\n")
  file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/packaging/${package}/changelog" CONTENT "${entry}")
endforeach()
# Compressed as Debian installs them (gzip -9n: no name or time inside), with the manual pages.
find_program(SWELL_GZIP gzip REQUIRED)
set(swell_gzipped)
function(swell_gzip source output)
  add_custom_command(OUTPUT "${output}"
                     COMMAND sh -c "\"$0\" -9nc \"$1\" > \"$2\"" "${SWELL_GZIP}" "${source}" "${output}"
                     DEPENDS "${source}" VERBATIM)
  set(swell_gzipped ${swell_gzipped} "${output}" PARENT_SCOPE)
endfunction()
set(gz "${PROJECT_BINARY_DIR}/packaging")
foreach(package swell swell-collector)
  swell_gzip("${gz}/${package}/changelog" "${gz}/${package}/changelog.gz")
endforeach()
foreach(page swell.6 swell-sim.6 swell-solve.6 swell-collector.1 swell-collector-load.1)
  swell_gzip("${PROJECT_SOURCE_DIR}/packaging/man/${page}" "${gz}/man/${page}.gz")
endforeach()
file(MAKE_DIRECTORY "${gz}/man")
add_custom_target(swell_package_docs ALL DEPENDS ${swell_gzipped})
install(FILES "${gz}/copyright" "${gz}/swell/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/swell" COMPONENT game)
install(FILES "${gz}/copyright" "${gz}/swell-collector/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/swell-collector" COMPONENT collector EXCLUDE_FROM_ALL)
# Every program has its manual page, as Debian asks; the game's are in section 6, for games.
install(FILES "${gz}/man/swell.6.gz" "${gz}/man/swell-sim.6.gz" "${gz}/man/swell-solve.6.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man6" COMPONENT game)
install(FILES "${gz}/man/swell-collector.1.gz" "${gz}/man/swell-collector-load.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT collector EXCLUDE_FROM_ALL)

# The .debs: `cpack -G DEB` in the build folder makes one a component (README, "Installing the
# game"): swell_VERSION_amd64.deb from the game, swell-collector_VERSION_amd64.deb from the
# collector.
set(CPACK_PACKAGE_NAME swell)
set(CPACK_PACKAGE_VENDOR "The swell developers")
set(CPACK_PACKAGE_CONTACT "${SWELL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SWELL_PACKAGE_MAINTAINER}")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# A package carries stripped programs, as Debian's own do; the build keeps its debug info.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game collector)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The game: its name, fields and files are the ones a player's machine has always had, with the
# pages and copyright Debian asks for, and its programs in /usr/games as Debian keeps a game's.
set(CPACK_DEBIAN_GAME_PACKAGE_NAME swell)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/package_games_dir.cmake")
# A summary line, then one line a line of the control file, short enough for a terminal.
string(JOIN "\n" CPACK_COMPONENT_GAME_DESCRIPTION
       "One-finger 3D physics puzzle game"
       "Hold a finger or the mouse button on the screen: the beam makes the object"
       "it hits grow in size and mass. Vehicles drive faster as they grow, platforms"
       "give way under large objects, cannons fire harder and characters fight by"
       "size. A level is won when its goals are met.")
# The collector: the server the game's analytics go to.
set(CPACK_DEBIAN_COLLECTOR_PACKAGE_NAME swell-collector)
set(CPACK_DEBIAN_COLLECTOR_PACKAGE_SECTION net)
string(JOIN "\n" CPACK_COMPONENT_COLLECTOR_DESCRIPTION
       "Analytics collector for the swell game"
       "Receives the game's analytics batches over HTTP into an SQLite or PostgreSQL"
       "database and shows the level funnel: where players stop. A systemd service"
       "runs it as a user of its own, on loopback until configured otherwise."
       "swell-collector-load simulates devices posting to a collector.")
set(CPACK_DEBIAN_COLLECTOR_PACKAGE_CONTROL_EXTRA
    "${PROJECT_SOURCE_DIR}/packaging/collector/postinst;${PROJECT_SOURCE_DIR}/packaging/collector/prerm;${PROJECT_SOURCE_DIR}/packaging/collector/postrm")

# The runtime libraries come from what the programs link, as Debian's own packages compute them;
# without dpkg-shlibdeps, the list they link today. What no link shows is named either way: the
# UI's font (textures.cpp) and the GL loaders SDL opens at run time.
set(swell_runtime_depends "fonts-dejavu-core, libegl1, libgl1")
find_program(SWELL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(SWELL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "${swell_runtime_depends}")
else()
  set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "${swell_runtime_depends}, libc6, libstdc++6, libgcc-s1, \
libsdl2-2.0-0, libsdl2-image-2.0-0, libsdl2-mixer-2.0-0, libsdl2-ttf-2.0-0, libbullet3.24, \
libbox2d2, libsqlite3-0, libcurl4, libgles2")
  set(CPACK_DEBIAN_COLLECTOR_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1, libsqlite3-0, libpq5, libssl3")
endif()
# Mesa's drivers, for a machine that has no others.
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS "libgl1-mesa-dri, libegl-mesa0, libglx-mesa0")
include(CPack)
