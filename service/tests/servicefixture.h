#pragma once

// What tests see of the business service and the message boxes: request texts parsed back (no
// value may change a request's structure) and the boxes shown, as "text|caption|flags".

#include "platform/testing/scriptedservice.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <utility>

using RequestAttributes = QList<std::pair<QString, QString>>;

struct ParsedRequest
{
    QString tag;
    RequestAttributes attributes; // in document order
    bool singleElement = false;   // well formed, one empty element and nothing else
};

inline ParsedRequest parseRequest(const QString &request)
{
    ParsedRequest parsed;
    QXmlStreamReader xml(QStringLiteral("<request>") + request + QStringLiteral("</request>"));
    int depth = 0;
    int elements = 0;
    bool extra = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth == 2 && ++elements == 1) {
                parsed.tag = xml.name().toString();
                for (const QXmlStreamAttribute &a : xml.attributes())
                    parsed.attributes.append({a.name().toString(), a.value().toString()});
            }
            extra = extra || depth > 2;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            extra = true;
            break;
        default:
            break;
        }
    }
    parsed.singleElement = elements == 1 && !extra && !xml.hasError();
    return parsed;
}

/** Every box shown, in order, as "text|caption|flags". */
inline QStringList boxTexts(const MsgBoxScript &boxes)
{
    QStringList out;
    for (const MsgBoxScript::Box &box : boxes.boxes())
        out << QStringLiteral("%1|%2|%3").arg(box.text, box.caption).arg(box.flags);
    return out;
}
