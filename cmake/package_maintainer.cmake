# Who answers for the packages: a packager names themself (-DSWELL_PACKAGE_MAINTAINER="Name <mail>"),
# or is found as Debian's tools find them, by $DEBFULLNAME and $DEBEMAIL at the first configure.
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  set(swell_default_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  string(STRIP "${swell_default_maintainer}" swell_default_maintainer)
else()
  set(swell_default_maintainer "The swell developers <swell@example.org>")
endif()
set(SWELL_PACKAGE_MAINTAINER "${swell_default_maintainer}"
    CACHE STRING "The Maintainer field of the .deb packages: Name <address>")
if(NOT SWELL_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<> ]+@[^<> ]+>$")
  message(FATAL_ERROR "SWELL_PACKAGE_MAINTAINER: expected \"Name <address>\", got \"${SWELL_PACKAGE_MAINTAINER}\"")
endif()
