// SPDX-License-Identifier: MIT
// A follower of the document's saves that only wants to hear that a file was written: the main
// window's "Modified" and its list of recent articles.
#pragma once

#include "Document.h"
#include "SaveObserver.h"

#include <functional>
#include <utility>

class SavesFollower : public SaveObserver
{
public:
    SavesFollower(Document &document, std::function<void(const QString &fileName)> written)
        : m_document(document), m_written(std::move(written))
    {
        m_document.addSaveObserver(this);
    }
    ~SavesFollower() override { m_document.removeSaveObserver(this); }
    SavesFollower(const SavesFollower &) = delete;
    SavesFollower &operator=(const SavesFollower &) = delete;

    void settle() override {}
    void aboutToWrite(const QByteArray &) override {}
    void written(const QString &fileName, const QByteArray &, bool) override { m_written(fileName); }

private:
    Document &m_document;
    const std::function<void(const QString &)> m_written;
};
