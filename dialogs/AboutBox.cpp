// SPDX-License-Identifier: MIT
#include "AboutBox.h"

#include <QLabel>
#include <QPixmap>

namespace {

// Lays out a fixed window as two columns, pictures on the left and text on the right, each centred
// vertically within the frame that the base dialog has already built. Two small helpers in the
// constructor place one picture or line each and move a running top position down, so the order of
// the calls is the order on screen.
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

AboutBox::AboutBox(EditBuffer *textArea)
    : InsertDialog(textArea, QStringLiteral("OKRightDlg12"), QStringLiteral("About Vellora DTP ;)"), QSize(377, 129),
                   InsertDialog::Buttons::OkOnly)
{
    // Must come before the pictures are loaded, because their ":/about/" paths cannot be found
    // until the resource is registered.
    initAboutResources();
    const QRect frame = bevel->geometry();

    // Three pictures and the two gaps between them: 3 * 33 + 2 * 4 = 107.
    const int columnHeight = 3 * PictureSize + 2 * PictureGap;
    int pictureTop = frame.top() + (frame.height() - columnHeight) / 2;
    const auto picture = [&](const QString &name, const QString &file) {
        auto *image = new QLabel(this);
        image->setObjectName(name);
        image->setPixmap(QPixmap(file));
        image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        image->setGeometry(PictureLeft, pictureTop, PictureSize, PictureSize);
        pictureTop += PictureSize + PictureGap;
        return image;
    };
    topPicture = picture(QStringLiteral("Image2"), QStringLiteral(":/about/magazine.png"));
    middlePicture = picture(QStringLiteral("Image1"), QStringLiteral(":/about/pencil.png"));
    bottomPicture = picture(QStringLiteral("Image3"), QStringLiteral(":/about/bubble.png"));

    const int textLeft = PictureLeft + PictureSize + TextGap;
    // QRect::right() is the last column inside the frame, one less than its true edge, hence the +
    // 1. The text ends TextGap short of that edge.
    const int textWidth = frame.right() - TextGap + 1 - textLeft;
    // The two group gaps are those passed after the first and fourth lines below; changing those
    // arguments means changing this sum, or the block is no longer centred.
    const int textHeight = 5 * FrameLabelHeight + 2 * GroupGap;
    int top = frame.top() + (frame.height() - textHeight) / 2;
    const auto line = [&](const QString &name, const QString &text, int gapAfter) {
        QLabel *label = placeLabel(name, text, QRect(textLeft, top, textWidth, FrameLabelHeight));
        top += FrameLabelHeight + gapAfter;
        return label;
    };
    creditLine = line(QStringLiteral("Label1"), QStringLiteral("Written by the Vellora DTP developers"), GroupGap);
    purposeLine = line(QStringLiteral("Label2"), QStringLiteral("This program is designed for use with the "), 0);
    viewerLine = line(QStringLiteral("Label3"), QStringLiteral("Vellora magazine viewer, available from"), 0);
    addressLine = line(QStringLiteral("Label4"), QStringLiteral("https://www.example.com/vellora/"), GroupGap);
    sloganLine = line(QStringLiteral("Label5"), QStringLiteral("Spread the exe, AND the word :)"), 0);
}

// Replaces the base dialog's handling of OK, so that it only closes the window.
void AboutBox::accept()
{
    close();
}
