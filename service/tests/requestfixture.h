#pragma once

// Parses a single-element request text back, for tests that check no value can change the
// request's structure.

#include <QList>
#include <QString>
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
