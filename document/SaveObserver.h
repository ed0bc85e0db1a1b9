// SPDX-License-Identifier: MIT
// What the document tells those who follow its saves (its drafts, say), so that it knows nothing
// of them: each is told in the order in which it was added, on the thread that saves.
#pragma once

#include <QByteArray>
#include <QString>

class SaveObserver
{
public:
    virtual ~SaveObserver() = default;

    // A command is about to read or replace the text (Save, Save As, Open, New): whatever the
    // follower still has under way on the text comes in first, so that the command sees it.
    virtual void settle() = 0;
    // The file is about to be replaced with these bytes, the text area's text as it is now. The
    // file changes only once this returns: what must be on disk before it (a record that the save
    // began) is there by then.
    virtual void aboutToWrite(const QByteArray &bytes) = 0;
    // The bytes are in the file of that name (as the document names it); `durable` when the system
    // confirmed them on disk, and not when a power cut could still take them back.
    virtual void written(const QString &fileName, const QByteArray &bytes, bool durable) = 0;
};
