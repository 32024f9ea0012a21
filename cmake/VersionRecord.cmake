# The version record stands in for an executable's version resource: it is
# generated at configure time from the project version and the cache settings.
if(VARNEL_PRERELEASE)
  set(VARNEL_PRERELEASE_FLAG true)
else()
  set(VARNEL_PRERELEASE_FLAG false)
endif()
if(VARNEL_SITE_BASE_ADDRESS AND NOT VARNEL_SITE_BASE_ADDRESS MATCHES "^https?://[^/]+$")
  message(FATAL_ERROR "VARNEL_SITE_BASE_ADDRESS must be a scheme and host without a trailing slash, "
                      "for example https://www.varnel.example.org, or empty (got '${VARNEL_SITE_BASE_ADDRESS}')")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/version_record.h.in
               ${CMAKE_BINARY_DIR}/generated/varnel/version_record.h @ONLY)
add_library(varnel_version INTERFACE)
target_include_directories(varnel_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
