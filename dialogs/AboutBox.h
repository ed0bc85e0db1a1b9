// SPDX-License-Identifier: MIT
// The "About Vellora DTP ;)" window: three pictures and five lines naming the editor and the
// magazine viewer that it serves. It shares the dialogs' frame but has OK only and writes nothing.
#pragma once

#include "InsertDialog.h"

class QLabel;

class AboutBox : public InsertDialog
{
    Q_OBJECT

public:
    explicit AboutBox(EditBuffer *textArea);

    QLabel *topPicture = nullptr;
    QLabel *middlePicture = nullptr;
    QLabel *bottomPicture = nullptr;
    QLabel *creditLine = nullptr;
    QLabel *purposeLine = nullptr;
    QLabel *viewerLine = nullptr;
    QLabel *addressLine = nullptr; // where the viewer is available
    QLabel *sloganLine = nullptr;

    void accept() override;
};
