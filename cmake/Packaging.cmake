# SPDX-License-Identifier: MIT
# `cpack` in a build directory makes a Debian package of what `cmake --install` puts in place,
# depending on Debian's own Qt 6 runtime rather than carrying Qt along.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vellora-dtp)
set(CPACK_PACKAGE_VENDOR "The Vellora DTP developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY vellora-dtp)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Vellora DTP developers <vellora-dtp@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A small desktop editor for the article files of the Vellora magazine viewer. It shows the
raw text of one article and writes well-formed markup tags at the selection, from its menu
commands, key chords and dialogs, so that authors need not remember tag and attribute names.")
# The shell's and the menu's start both need the xcb platform plugin, which Debian ships apart
# from the Qt libraries; the C and C++ runtime come with those libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libqt6core6 (>= 6.4.0), libqt6gui6 (>= 6.4.0), libqt6widgets6 (>= 6.4.0), qt6-qpa-plugins, libc6 (>= 2.34), libstdc++6 (>= 5), libgcc-s1 (>= 3.0), libenchant-2-2 (>= 2.2), libssl3 (>= 3.0.0)")
# The spell checker loads Enchant when it starts rather than linking it, so no tool finds that
# dependency by itself; a dictionary is recommended rather than required, since which one is the
# user's to choose, and the editor works without one.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "hunspell-en-gb | hunspell-en-us | hunspell-dictionary")
# The desktop's caches of menu entries, MIME types, icons and manual pages are refreshed by the
# triggers of the packages that own them, so the package needs no scripts of its own.

include(CPack)
