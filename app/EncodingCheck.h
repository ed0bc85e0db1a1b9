// SPDX-License-Identifier: MIT
// Whether the bytes of the article just shown look like UTF-8 text, found without holding up the
// event loop: a large article's bytes are read on a thread of their own while the window goes on.
#pragma once

#include <QByteArray>
#include <QObject>

#include <thread>

class EncodingCheck : public QObject
{
    Q_OBJECT

public:
    explicit EncodingCheck(QObject *parent = nullptr);
    ~EncodingCheck() override;

    // Checks the bytes, at once when they are few; what a check of earlier bytes finds is dropped.
    void check(const QByteArray &bytes);
    // Drops what a check under way finds: another article is going in.
    void forget();

    // Up to this size the check takes well under a millisecond, less than starting a thread.
    static constexpr qsizetype CheckAtOnceSize = 1024 * 1024;

signals:
    void checked(bool looksLikeUtf8);

private:
    void finish(quint64 generation, bool looksLikeUtf8);

    std::thread m_thread;
    quint64 m_generation = 0;
};
