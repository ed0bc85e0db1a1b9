// SPDX-License-Identifier: MIT
// Taking a draft from a folder as a start takes it, and its text, for the tests of the drafts.
#pragma once

#include "DraftFolder.h"
#include "DraftJournal.h"

#include <QString>

#include <functional>
#include <optional>

namespace TakenDrafts {

// The latest whole draft that `wanted` accepts, after what killed writes left has gone.
inline std::optional<DraftJournal::TakenDraft>
takeDraft(const QString &folder, const std::function<bool(const DraftJournal::Header &)> &wanted)
{
    const DraftJournal::Folder drafts(folder);
    drafts.removeLeftovers();
    return drafts.take(wanted);
}

// The draft's text: its base with its edits applied.
inline std::optional<QString> textOf(const DraftJournal::TakenDraft &draft)
{
    return DraftJournal::replay(DraftJournal::textForBytes(draft.baseBytes), draft.edits);
}

} // namespace TakenDrafts
