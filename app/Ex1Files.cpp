// SPDX-License-Identifier: MIT
// The document file commands of the main window.
#include "Ex1.h"

#include "EditBuffer.h"

void TForm1::FormCreate(const QStringList &arguments)
{
    Q_UNUSED(arguments);
}

void TForm1::N2Click()
{
    Memo1->setDocumentText(QString());
    setWindowTitle(QStringLiteral("VelloraDTP ;) - <Untitled>"));
    CurrentFileName.clear();
}

void TForm1::Open1Click() {}
void TForm1::Save2Click() {}
void TForm1::Save1Click() {}
