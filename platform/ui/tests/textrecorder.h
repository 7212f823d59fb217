#pragma once

#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRect>
#include <QString>

#include <algorithm>
#include <utility>

// A paint device that keeps the texts drawn on it and their widths, drawing nothing else.
class TextRecorder : public QPaintDevice
{
public:
    struct Text
    {
        QString text;
        QPointF at; // baseline start, in the device's coordinates
        qreal width;
        int pixelSize = 0; // of the font drawn in (0: given in points)
    };
    explicit TextRecorder(QSize size) : m_size(size) {}
    QList<Text> texts() const { return m_engine.texts; }
    QPaintEngine *paintEngine() const override { return &m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The ratio is 1, so the scaled ratio is the bare scale factor.
            return int(devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    class Engine : public QPaintEngine
    {
    public:
        Engine() : QPaintEngine(AllFeatures) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPath(const QPainterPath &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &at, const QTextItem &item) override
        {
            texts << Text{item.text(), state->transform().map(at), item.width(),
                          item.font().pixelSize() > 0 ? item.font().pixelSize() : 0};
        }
        Type type() const override { return User; }
        QList<Text> texts;
    };
    QSize m_size;
    // Mutable because paintEngine() is const but has to hand out a pointer that can be changed.
    mutable Engine m_engine;
};

// The text drawn in `cell` (the pieces of one line, each script in its own font, joined left to
// right) and the width it takes.
inline std::pair<QString, qreal> textIn(const TextRecorder &recorder, const QRect &cell)
{
    QList<TextRecorder::Text> pieces;
    for (const TextRecorder::Text &t : recorder.texts()) {
        // Only the start of the baseline counts: a piece that runs out of the cell is still taken
        // whole.
        if (cell.contains(t.at.toPoint()))
            pieces << t;
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const auto &a, const auto &b) { return a.at.x() < b.at.x(); });
    QString text;
    qreal right = pieces.isEmpty() ? 0 : pieces.first().at.x();
    for (const TextRecorder::Text &t : pieces) {
        text += t.text;
        right = std::max(right, t.at.x() + t.width);
    }
    return {text, pieces.isEmpty() ? 0 : right - pieces.first().at.x()};
}
