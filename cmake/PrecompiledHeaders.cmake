# SPDX-License-Identifier: MIT
# Precompiled headers: the Qt and standard headers that most sources include, parsed once for each
# kind of target rather than once for each source file. Parsing them is most of the cost of a
# source that uses widgets (a test spends four fifths of its compile time in them), and ./test
# compiles the whole project twice, once with the sanitizers. The libraries below the widgets
# (markup, files, commands) take none: loading a precompiled header costs about what their few
# Qt Core headers cost to parse.
#
# Each kind is compiled once, by a small object library of its own, and every target of that kind
# reuses it. A precompiled header is only taken where the compiler's flags and the macros that the
# headers read match those it was made with, so the kinds follow the Qt modules that a target
# links (which set QT_*_LIB) and, for the tests, the folder (QtTest sets QT_TESTCASE_BUILDDIR from
# it). -Winvalid-pch turns a header that was made but not taken into a warning, rather than a
# silent slow build.

set(vellora_pch_widgets_headers
    <algorithm> <array> <functional> <memory> <optional> <utility> <vector>
    <QByteArray> <QFile> <QList> <QObject> <QString> <QStringList> <QStringView>
    <QDir> <QElapsedTimer> <QFileInfo> <QPointer> <QTimer>
    <QAction> <QKeyEvent> <QTextBlock> <QTextCursor> <QTextDocument> <QWindow>
    <QApplication> <QBoxLayout> <QComboBox> <QGridLayout> <QGroupBox> <QLabel> <QLineEdit>
    <QMainWindow> <QMenu> <QMenuBar> <QMessageBox> <QPlainTextEdit> <QPushButton> <QRadioButton>
    <QStatusBar> <QWidget>)

set(vellora_pch_test_headers
    ${vellora_pch_widgets_headers}
    <QProcess> <QRandomGenerator> <QScrollBar> <QSignalSpy> <QTemporaryDir> <QTest>)

# The Qt modules whose macros each kind is made with.
set(vellora_pch_widgets_modules Qt6::Widgets)
set(vellora_pch_test_modules Qt6::Widgets Qt6::Test)

add_compile_options(-Winvalid-pch)

# vellora_precompile_headers(TARGET KIND): TARGET takes the precompiled headers of KIND (widgets
# or test). Tests make theirs once per folder, the others once for the project. A target that
# links more Qt modules than its kind may take it all the same, as long as the headers do not read
# the macros of those modules (the benchmarks take the widgets' header, and parse QtTest's
# headers themselves rather than make a header of their own for five sources).
function(vellora_precompile_headers target kind)
    if(NOT DEFINED vellora_pch_${kind}_headers)
        message(FATAL_ERROR "vellora_precompile_headers: no kind ${kind}")
    endif()
    set(maker vellora_pch_${kind})
    if(kind STREQUAL "test")
        file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        string(MAKE_C_IDENTIFIER "${maker}_${folder}" maker)
    endif()
    if(NOT TARGET ${maker})
        # An object library needs a source of its own besides the header that it precompiles.
        set(empty ${CMAKE_CURRENT_BINARY_DIR}/${maker}.cpp)
        file(CONFIGURE OUTPUT ${empty} CONTENT "// The source of ${maker}: empty.\n")
        add_library(${maker} OBJECT ${empty})
        set_target_properties(${maker} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        target_link_libraries(${maker} PRIVATE ${vellora_pch_${kind}_modules})
        target_precompile_headers(${maker} PRIVATE ${vellora_pch_${kind}_headers})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${maker})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        # An executable here is one source that includes its own moc output, which leaves the
        # source that AUTOMOC adds empty; loading the header into it would cost more than the file.
        set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                                    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
endfunction()
