# KLT_CATALOG_PUBLIC_KEY is the placeholder or a raw 32-byte Ed25519 key in
# standard base64: 43 characters and one "=" pad. Checked when configuring,
# so that a wrong key fails here and not at run time; also runs on its own
# (cmake -DKLT_CATALOG_PUBLIC_KEY=… -P CatalogPublicKey.cmake) for its test.
string(LENGTH "${KLT_CATALOG_PUBLIC_KEY}" length)
if(NOT KLT_CATALOG_PUBLIC_KEY STREQUAL "PLATZHALTER"
   AND NOT (length EQUAL 44 AND KLT_CATALOG_PUBLIC_KEY MATCHES "^[A-Za-z0-9+/]+=$"))
  message(FATAL_ERROR "KLT_CATALOG_PUBLIC_KEY \"${KLT_CATALOG_PUBLIC_KEY}\" is not a 32-byte key in base64 "
    "(44 characters ending in one \"=\") nor PLATZHALTER")
endif()
