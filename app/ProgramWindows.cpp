// SPDX-License-Identifier: MIT
#include "ProgramWindows.h"

#include "Application.h"
#include "ChordFilter.h"
#include "EditBuffer.h"
#include "MainWindow.h"
#include "ArticleHeaderDialog.h"
#include "Unit10.h"
#include "Unit11.h"
#include "LinkDialog.h"
#include "AboutBox.h"
#include "FontStyleDialog.h"
#include "ParagraphDialog.h"
#include "Unit4.h"
#include "Unit5.h"
#include "Unit6.h"
#include "Unit7.h"
#include "ImagemapLinkDialog.h"
#include "TableDialog.h"

#include <QApplication>

ProgramWindows::ProgramWindows(const QStringList &arguments)
{
    Application::setTitle(Application::InitialTitle);
    Form1 = new TForm1(arguments);
    EditBuffer *memo = Form1->Memo1;
    OKRightDlg = new TOKRightDlg(memo);
    OKRightDlg1 = new TOKRightDlg1(memo);
    OKRightDlg2 = new TOKRightDlg2(memo);
    OKRightDlg3 = new TOKRightDlg3(memo);
    OKRightDlg4 = new TOKRightDlg4(memo);
    OKRightDlg5 = new TOKRightDlg5(memo);
    OKRightDlg6 = new TOKRightDlg6(memo);
    OKRightDlg7 = new TOKRightDlg7(memo);
    OKRightDlg8 = new TOKRightDlg8(memo);
    OKRightDlg9 = new TOKRightDlg9(memo);
    OKRightDlg10 = new TOKRightDlg10(memo);
    OKRightDlg11 = new TOKRightDlg11(memo);
    OKRightDlg12 = new TOKRightDlg12(memo);
    m_chordFilter = std::make_unique<ChordFilter>();
    qApp->installEventFilter(m_chordFilter.get());
}

namespace {
template <typename Window>
void destroy(Window *&window)
{
    delete window;
    window = nullptr;
}
} // namespace

ProgramWindows::~ProgramWindows()
{
    qApp->removeEventFilter(m_chordFilter.get());
    destroy(OKRightDlg12);
    destroy(OKRightDlg11);
    destroy(OKRightDlg10);
    destroy(OKRightDlg9);
    destroy(OKRightDlg8);
    destroy(OKRightDlg7);
    destroy(OKRightDlg6);
    destroy(OKRightDlg5);
    destroy(OKRightDlg4);
    destroy(OKRightDlg3);
    destroy(OKRightDlg2);
    destroy(OKRightDlg1);
    destroy(OKRightDlg);
    destroy(Form1);
}

void ProgramWindows::showMain()
{
    Form1->showMaximized();
    Form1->activateWindow();
    Form1->Memo1->setFocus();
}
