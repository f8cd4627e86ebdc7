# Store probes and links, the share sheet, descriptor checks, the typed JSON reader, the phone
# number normaliser, address tidying and timing lines.
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/nativeClasses/StoreProbes.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/nativeClasses/Sharing.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/permissionControlManifestDiscriptor/PermissionControl.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/PhoneNumberEditor.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/URLCorrector.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/TimeTracer.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/com/dravixapp/PerformanceTest.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/com/dravixapp/JSONParser.cpp)
