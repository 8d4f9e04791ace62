# The Debian package, made by `cpack -G DEB` in a build configured for /usr. CPack rather than a
# debian/ folder: it packages exactly what the install rules above install, so there is one list
# of installed files, and dpkg-shlibdeps still computes the dependencies on Debian's libraries.
set(vk_doc ${CMAKE_INSTALL_DATAROOTDIR}/doc/quillomar-vk)
set(vk_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${vk_changelog}
    COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/changelog > ${vk_changelog}
    DEPENDS changelog
    VERBATIM)
add_custom_target(vk_changelog ALL DEPENDS ${vk_changelog})
install(FILES copyright ${vk_changelog} DESTINATION ${vk_doc})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillomar-vk)
set(CPACK_PACKAGE_VENDOR "The Quillomar developers")
set(CPACK_PACKAGE_CONTACT "Quillomar developers <maintainers@quillomar.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "on-screen keyboard that composes text for the clipboard")
set(CPACK_PACKAGE_DESCRIPTION
    "A window of key buttons and a text area: clicking keys composes text, with a\n"
    "one-shot Shift and a Caps Lock, and Copy Text puts it on the clipboard, to be\n"
    "pasted into any other program. The place and size of the window and of every\n"
    "key come from plain-text key map files, which an edit mode changes and saves.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time, so no tool can see it: the click sound reaches PulseAudio or PipeWire
# through this backend of the sound library.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS libcanberra-pulse)
include(CPack)
