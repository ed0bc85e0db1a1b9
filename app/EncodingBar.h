// SPDX-License-Identifier: MIT
// The message bar above the text that says the file looks like UTF-8 text, with its two choices:
// convert the text to an ordinary 8-bit article, or keep the bytes as they are.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

class EncodingBar : public QWidget
{
    Q_OBJECT

public:
    explicit EncodingBar(QWidget *parent);

    static const QString Message;

signals:
    void convertRequested();
    void keepRequested();

private:
    QLabel *m_message = nullptr;
    QPushButton *m_convert = nullptr;
    QPushButton *m_keep = nullptr;
};
