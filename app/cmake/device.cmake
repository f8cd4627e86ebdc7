# Device facts, the key-value store and its scrambler, display-tree utilities, screen fitting.
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/DevicePrefrence.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/Obj.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/com/dravixapp/Encrypt.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/dataManager/GlobalStorage.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/stageManager/StageManager.cpp)
