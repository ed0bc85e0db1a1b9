// SPDX-License-Identifier: MIT
#include "EncodingBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// Lays out one row of a message and two buttons, and forwards each button's click as a signal of
// its own. The bar itself neither changes any text nor hides after a choice; both are left to the
// receivers of the signals.
const QString EncodingBar::Message = QStringLiteral(
    "This file looks like UTF-8 text. It is shown as the 8-bit text articles are, and saved as it was read.");

EncodingBar::EncodingBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("EncodingBar"));
    setAccessibleName(QStringLiteral("UTF-8 notice"));
    m_message = new QLabel(Message, this);
    m_message->setObjectName(QStringLiteral("EncodingMessage"));
    // Without wrapping, the whole message on one line would set the bar's minimum width.
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The access keys are none of the menu bar's nor the find bar's.
    m_convert = new QPushButton(QStringLiteral("Conve&rt to Windows-1252"), this);
    m_convert->setObjectName(QStringLiteral("ConvertToWindows1252"));
    m_convert->setAccessibleDescription(
        QStringLiteral("Reads the text again as UTF-8 and makes it an ordinary 8-bit article; Undo takes it back"));
    m_keep = new QPushButton(QStringLiteral("Kee&p as it is"), this);
    m_keep->setObjectName(QStringLiteral("KeepAsItIs"));
    m_keep->setAccessibleDescription(QStringLiteral("Leaves the text and the file's bytes as they are"));
    // Connected signal to signal; the checked flag that clicked carries is dropped, since
    // convertRequested takes no argument.
    connect(m_convert, &QPushButton::clicked, this, &EncodingBar::convertRequested);
    connect(m_keep, &QPushButton::clicked, this, &EncodingBar::keepRequested);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    // Stretch 1 against the buttons' 0 gives the spare width to the message.
    layout->addWidget(m_message, 1);
    layout->addWidget(m_convert);
    layout->addWidget(m_keep);
}
