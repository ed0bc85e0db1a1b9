// SPDX-License-Identifier: MIT
#include "EncodingCheck.h"

#include "Utf8Check.h"

EncodingCheck::EncodingCheck(QObject *parent) : QObject(parent) {}

// The thread posts to this object: it must be over before the object goes.
EncodingCheck::~EncodingCheck()
{
    if (m_thread.joinable())
        m_thread.join();
}

void EncodingCheck::check(const QByteArray &bytes)
{
    const quint64 generation = ++m_generation;
    if (bytes.size() <= CheckAtOnceSize) {
        emit checked(ArticleFile::looksLikeUtf8(bytes));
        return;
    }
    // A check of the article before is nearly always over by now: its text took far longer to go in.
    if (m_thread.joinable())
        m_thread.join();
    m_thread = std::thread([this, bytes, generation] {
        const bool found = ArticleFile::looksLikeUtf8(bytes);
        QMetaObject::invokeMethod(
            this, [this, generation, found] { finish(generation, found); }, Qt::QueuedConnection);
    });
}

void EncodingCheck::forget()
{
    ++m_generation;
}

void EncodingCheck::finish(quint64 generation, bool looksLikeUtf8)
{
    if (generation == m_generation)
        emit checked(looksLikeUtf8);
}
