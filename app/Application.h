// SPDX-License-Identifier: MIT
// What belongs to the running program as a whole rather than to one window: its title and the
// error box that shows failures under that title.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace Application {

inline const QString InitialTitle = QStringLiteral("Vellora DTP ;)");

// The text under which the desktop lists the running program, and the error box's caption.
QString title();
void setTitle(const QString &title);

// The message as the error box shows it: a full stop is added when the last character sorts
// after "." (so "... file x.txt" gets one, and a message ending in "." or "!" does not).
QString errorBoxText(const QString &message);

// A modal box with the error icon and one OK button, captioned with the title of this moment.
void showError(const QString &message, QWidget *parent = nullptr);

// While set, showError hands the caption and the text to this instead of showing a modal box, so
// tests can read what the user would have seen. An empty function restores the box.
using ErrorBoxSink = std::function<void(const QString &caption, const QString &text)>;
void setErrorBoxSink(ErrorBoxSink sink);

} // namespace Application
