# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the staged files, before the .debs are made: Debian
# keeps a game's programs in /usr/games. They find their data from their own place
# (../share/swell), which is the same folder from there. `cmake --install` keeps bin/.
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/game${CPACK_PACKAGING_INSTALL_PREFIX}")
if(NOT IS_DIRECTORY "${staged}/bin")
  return()
endif()
file(GLOB programs "${staged}/bin/*")
file(MAKE_DIRECTORY "${staged}/games")
foreach(program IN LISTS programs)
  get_filename_component(name "${program}" NAME)
  file(RENAME "${program}" "${staged}/games/${name}")
endforeach()
file(REMOVE_RECURSE "${staged}/bin")
