# The Debian package, made by `cpack -G DEB` in a configured build tree
# (tools/package.sh does it all): velorin_<version>_<arch>.deb with the program,
# its resources, desktop entry, icons, metainfo and manual page in /usr, and
# the changelog and copyright file Debian policy asks for in
# /usr/share/doc/velorin.

set(package_doc_dir ${CMAKE_BINARY_DIR}/package-doc)
add_custom_command(
  OUTPUT ${package_doc_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${package_doc_dir}
  # -n: no name or time stamp in the header, so the file is reproducible.
  COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/resources/package/changelog > ${package_doc_dir}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/resources/package/changelog
  COMMENT "package changelog.gz" VERBATIM)
add_custom_target(velorin_package_doc ALL DEPENDS ${package_doc_dir}/changelog.gz)
install(FILES ${package_doc_dir}/changelog.gz ${PROJECT_SOURCE_DIR}/resources/package/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/velorin)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Velorin developers <dev@velorin.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt opens the display through a platform plugin, which nothing links and
# dpkg-shlibdeps therefore cannot see: X11's, and Wayland's, through which
# Velorin runs natively in a Wayland session.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "fluid-soundfont-gm | timgm6mb-soundfont | musescore-general-soundfont-small")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "composer of short tonal pieces, played through MIDI")
set(CPACK_PACKAGE_DESCRIPTION "Velorin composes, at random, a short tonal piece: a phrased sixteen-measure
melody with cadences over diatonic triads, and a three-voice accompaniment.
It plays the piece through its embedded synthesiser (FluidSynth with the
system's General MIDI SoundFont), through an external synthesiser on an ALSA
or JACK MIDI port, into a WAV file, or into a Standard MIDI File.")
include(CPack)
