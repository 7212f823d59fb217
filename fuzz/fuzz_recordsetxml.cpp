// The strict XML scanner and the record-set reader on any bytes: what it accepts is well formed
// for pugixml too, holds what pugixml's reading of it says (forced Nulls, exact numbers, the
// child rows of chapters), and written back it reads back to the same record set.

#include "fuzzcheck.h"
#include "platform/core/xmlrecordset.h"
#include "rowsetoracle.h"

#include <pugixml.hpp>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView utf8(reinterpret_cast<const char *>(data), qsizetype(size));
    Result<TRecordsetPtr> read = XmlToRecordSetUtf8(utf8);
    if (!read) {
        FUZZ_CHECK(!read.error().isEmpty(), QStringLiteral("refused without a reason"));
        return 0;
    }
    const TRecordsetPtr rs = std::move(read).value();
    QString error;
    FUZZ_CHECK(rs, QStringLiteral("accepted without a record set"));
    pugi::xml_document doc;
    FUZZ_CHECK(doc.load_buffer(data, size, pugi::parse_default, pugi::encoding_utf8),
               QStringLiteral("accepted what pugixml finds not well formed"));
    const QString asPugixml = fuzz::oracleDifference(*rs, doc);
    FUZZ_CHECK(asPugixml.isEmpty(), QStringLiteral("reads otherwise than pugixml: ") + asPugixml);

    const QString xml = RecordSetToXml(*rs);
    TRecordsetPtr again;
    FUZZ_CHECK(XmlToRecordSet(xml, again, error), error + u'\n' + xml);
    const QString diff = fuzz::difference(*rs, *again);
    FUZZ_CHECK(diff.isEmpty(), diff);
    const QByteArray written = xml.toUtf8();
    pugi::xml_document writtenDoc;
    FUZZ_CHECK(writtenDoc.load_buffer(written.constData(), size_t(written.size())),
               QStringLiteral("written document not well formed for pugixml"));

    const QString key = rs->fieldCount() > 0 ? rs->fieldDef(0).name : QString();
    const QString parent = rs->fieldCount() > 0 ? rs->fieldDef(rs->fieldCount() - 1).name : key;
    // Names are looked up with blanks around them removed: a name with blanks is not found.
    if (rs->fieldCount() > 0 && rs->fieldIndex(key) >= 0 && rs->fieldIndex(parent) >= 0) {
        XmlTreeNode tree;
        const Result<void> linked
            = xmlDataTree(QString::fromUtf8(utf8), parent, key, Variant(0), tree);
        FUZZ_CHECK(linked.ok(),
                   QStringLiteral("the tree refused what the reader accepted: ") + linked.error());
    }
    return 0;
}
