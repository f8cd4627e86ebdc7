# Persian calendar, server date texts and time strings, the version check and the alert box.
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/Shamsi.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/TimeToString.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/ServerDate.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/diagrams/calender/MyShamsi.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/DateManager/DateShamsi.cpp)
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/com/dravixapp/VersionController.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/contents/alert/Alert.cpp)
