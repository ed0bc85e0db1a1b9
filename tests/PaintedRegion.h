// SPDX-License-Identifier: MIT
// The part of a widget that its paints have drawn since the watch began, for the tests of how much
// of the screen a change repaints.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

class PaintedRegion : public QObject
{
public:
    explicit PaintedRegion(QWidget *widget) : m_widget(widget) { widget->installEventFilter(this); }
    ~PaintedRegion() override { m_widget->removeEventFilter(this); }
    const QRegion &region() const { return m_region; }
    int paints() const { return m_paints; }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Paint) {
            m_region += static_cast<QPaintEvent *>(event)->region();
            ++m_paints;
        }
        return false;
    }

private:
    QWidget *const m_widget;
    QRegion m_region;
    int m_paints = 0;
};
