# The shell: document class, application classes, animated containers, link buttons, ripples.
list(APPEND VELANDRA_APP_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/Velandra.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/mains/App.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/mains/AppWithContent.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/mains/AppLauncher.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/animatedPages/ContentSlot.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/animatedPages/MainAnim.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/animatedPages/Intro.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/animatedPages/TitleManager.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/animatedPages/BackMenuManager.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/animatedPages/MenuManager.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/animatedPages/MenuContainer.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/animatedPages/Shiner.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/animatedPages/ShineElement.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/animatedPages/pageManager/PageManager.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/appManager/animatedPages/pageManager/PageContainer.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/contents/interFace/PageContentBaseClass.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/contents/displayElements/ContentNameDispatcher.cpp)
