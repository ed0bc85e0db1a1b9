// SPDX-License-Identifier: MIT
#include "MarkupStyles.h"

#include <cmath>

namespace MarkupStyles {

namespace {

double relativeLuminance(const QColor &colour)
{
    const auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) + 0.0722 * channel(rgb.blueF());
}

QColor mixed(const QColor &from, const QColor &to, double share)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * share),
                            float(a.greenF() + (b.greenF() - a.greenF()) * share),
                            float(a.blueF() + (b.blueF() - a.blueF()) * share));
}

// Hues that keep their meaning on light and dark backgrounds alike; withContrast() sets how light.
const QColor AttributeNameHue(0xa0, 0x50, 0x00);
const QColor AttributeValueHue(0x00, 0x80, 0x30);
const QColor BrokenHue(0xd0, 0x10, 0x10);

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor withContrast(const QColor &colour, const QColor &background, double ratio)
{
    const QColor opaque = QColor(colour.toRgb().rgb());
    if (contrastRatio(opaque, background) >= ratio)
        return opaque;
    const QColor extreme = contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background)
                               ? QColor(Qt::black)
                               : QColor(Qt::white);
    // The contrast grows steadily as the colour nears the extreme; find the least share that is
    // enough, and round towards enough.
    double low = 0;
    double high = 1;
    for (int step = 0; step < 24; ++step) {
        const double share = (low + high) / 2;
        if (contrastRatio(mixed(opaque, extreme, share), background) >= ratio)
            high = share;
        else
            low = share;
    }
    QColor result = mixed(opaque, extreme, high);
    // 8-bit channels can round the last step away.
    for (double share = high; contrastRatio(result, background) < ratio && share < 1;) {
        share = qMin(1.0, share + 0.01);
        result = mixed(opaque, extreme, share);
    }
    return result;
}

Formats formatsFor(const QPalette &palette)
{
    using MarkupReader::Kind;
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const auto coloured = [&](const QColor &hue) {
        QTextCharFormat format;
        format.setForeground(withContrast(hue, base, MinimumContrast));
        return format;
    };
    Formats formats;
    formats[std::size_t(Kind::Tag)] = coloured(palette.color(QPalette::Active, QPalette::Link));
    formats[std::size_t(Kind::AttributeName)] = coloured(AttributeNameHue);
    formats[std::size_t(Kind::AttributeValue)] = coloured(AttributeValueHue);
    formats[std::size_t(Kind::Entity)] = coloured(palette.color(QPalette::Active, QPalette::LinkVisited));
    // Not by colour alone: a wavy line under it says the same to those who do not see the red.
    QTextCharFormat broken = coloured(BrokenHue);
    broken.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    broken.setUnderlineColor(broken.foreground().color());
    formats[std::size_t(Kind::Broken)] = broken;
    return formats;
}

} // namespace MarkupStyles
