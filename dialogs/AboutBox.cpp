// SPDX-License-Identifier: MIT
#include "AboutBox.h"

#include <QLabel>
#include <QPixmap>

TOKRightDlg12 *OKRightDlg12 = nullptr;

namespace {

constexpr int PictureSize = 33;
constexpr int PictureGap = 4;
constexpr int PictureLeft = 13;
constexpr int TextGap = 8;
constexpr int GroupGap = 8;

} // namespace

// Outside any namespace, as the resource's initialiser is declared at global scope.
static void initAboutResources()
{
    // The pictures live in this static library; naming their resource keeps the linker from
    // dropping them.
    Q_INIT_RESOURCE(about);
}

TOKRightDlg12::TOKRightDlg12(EditBuffer *memo)
    : InsertDialog(memo, QStringLiteral("OKRightDlg12"), QStringLiteral("About Vellora DTP ;)"), QSize(377, 129),
                   InsertDialog::Buttons::OkOnly)
{
    initAboutResources();
    const QRect bevel = Bevel1->geometry();

    const int columnHeight = 3 * PictureSize + 2 * PictureGap;
    int pictureTop = bevel.top() + (bevel.height() - columnHeight) / 2;
    const auto picture = [&](const QString &name, const QString &file) {
        auto *image = new QLabel(this);
        image->setObjectName(name);
        image->setPixmap(QPixmap(file));
        image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        image->setGeometry(PictureLeft, pictureTop, PictureSize, PictureSize);
        pictureTop += PictureSize + PictureGap;
        return image;
    };
    Image2 = picture(QStringLiteral("Image2"), QStringLiteral(":/about/magazine.png"));
    Image1 = picture(QStringLiteral("Image1"), QStringLiteral(":/about/pencil.png"));
    Image3 = picture(QStringLiteral("Image3"), QStringLiteral(":/about/bubble.png"));

    const int textLeft = PictureLeft + PictureSize + TextGap;
    const int textWidth = bevel.right() - TextGap + 1 - textLeft;
    const int textHeight = 5 * FrameLabelHeight + 2 * GroupGap;
    int top = bevel.top() + (bevel.height() - textHeight) / 2;
    const auto line = [&](const QString &name, const QString &text, int gapAfter) {
        QLabel *label = placeLabel(name, text, QRect(textLeft, top, textWidth, FrameLabelHeight));
        top += FrameLabelHeight + gapAfter;
        return label;
    };
    Label1 = line(QStringLiteral("Label1"), QStringLiteral("Written by the Vellora DTP developers"), GroupGap);
    Label2 = line(QStringLiteral("Label2"), QStringLiteral("This program is designed for use with the "), 0);
    Label3 = line(QStringLiteral("Label3"), QStringLiteral("Vellora magazine viewer, available from"), 0);
    Label4 = line(QStringLiteral("Label4"), QStringLiteral("https://www.example.com/vellora/"), GroupGap);
    Label5 = line(QStringLiteral("Label5"), QStringLiteral("Spread the exe, AND the word :)"), 0);
}

void TOKRightDlg12::OKBtnClick()
{
    close();
}
