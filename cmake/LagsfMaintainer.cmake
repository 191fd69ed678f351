# The maintainer: one setting, LAGSF_PACKAGE_MAINTAINER ("name <address>"),
# gives the Maintainer field of every package, the Upstream-Contact of the
# copyright file, the signature of the changelog and the Maintainer-email of
# the Python module's metadata. Its default is the project's own team, with
# an address that takes no mail (the project has no list yet); whoever
# publishes packages sets their own:
#   cmake --preset default -DLAGSF_PACKAGE_MAINTAINER="Name <name@host>"
set(LAGSF_PACKAGE_MAINTAINER_DEFAULT "lagsf developers <lagsf@users.noreply.example>")
set(LAGSF_PACKAGE_MAINTAINER "${LAGSF_PACKAGE_MAINTAINER_DEFAULT}" CACHE STRING
    "Maintainer of the Debian packages and the Python metadata, \"name <address>\" (the default is the project's team, an address that takes no mail)")
# A build folder configured with an earlier default (a name alone, then a
# placeholder address) takes the current one; a value the user gave stays.
if(LAGSF_PACKAGE_MAINTAINER STREQUAL "lagsf developers"
   OR LAGSF_PACKAGE_MAINTAINER STREQUAL "lagsf developers <lagsf@example.org>")
  set_property(CACHE LAGSF_PACKAGE_MAINTAINER PROPERTY VALUE "${LAGSF_PACKAGE_MAINTAINER_DEFAULT}")
  set(LAGSF_PACKAGE_MAINTAINER "${LAGSF_PACKAGE_MAINTAINER_DEFAULT}")
endif()
if(NOT LAGSF_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "LAGSF_PACKAGE_MAINTAINER must be \"name <address>\", "
                      "not \"${LAGSF_PACKAGE_MAINTAINER}\"")
endif()
