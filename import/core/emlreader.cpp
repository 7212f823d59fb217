/*
 * Parses the bytes of an e-mail with GMime and collects its attachments along with an id for the
 * mail. readEml refuses bytes that are no message, then mailIdOf takes the id and a Walker goes
 * down the tree of MIME parts, filling the TMailMessage it holds by reference. A part without a
 * file name is passed over, one of another kind has its name noted, and the rest are decoded and
 * copied out. The GObjects created on the way are held in Ref, so an early return releases them
 * too.
 */
#include "emlreader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>

// GLib names a member "signals", which Qt defines as a keyword; no signals are declared here.
#undef signals
#include <gmime/gmime.h>

#include <mutex>

namespace {

/** Drops a GObject reference on every path. */
template <class T>
struct Ref
{
    T *p = nullptr;
    explicit Ref(T *object) : p(object) {}
    ~Ref()
    {
        if (p)
            g_object_unref(p);
    }
    // Copying is off because two Refs to one pointer would drop the same reference twice.
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;
};

// Without a Message-ID the id reads like "Invoice 2026-01-05T09:30:00+08:00"; the subject or the
// date may be lacking, and with neither the id is empty.
QString mailIdOf(GMimeMessage *message)
{
    if (const char *id = g_mime_message_get_message_id(message); id && *id)
        return QString::fromUtf8(id);
    const char *subject = g_mime_message_get_subject(message);
    QString id = QString::fromUtf8(subject ? subject : "").trimmed();
    if (GDateTime *date = g_mime_message_get_date(message)) {
        // GLib gives the offset in microseconds and Qt takes seconds. The sender's own offset is
        // kept, so the text does not depend on this computer's time zone.
        const QDateTime when = QDateTime::fromSecsSinceEpoch(
            g_date_time_to_unix(date),
            QTimeZone(int(g_date_time_get_utc_offset(date) / G_USEC_PER_SEC)));
        id += (id.isEmpty() ? QString() : QStringLiteral(" ")) + when.toString(Qt::ISODate);
    }
    return id;
}

class Walker
{
public:
    explicit Walker(TMailMessage &out) : m_out(out) {}

    void walk(GMimeObject *object, int depth)
    {
        // The limit ends the recursion on deeply nested messages; what lies deeper than 16 is
        // dropped without an entry in skipped.
        if (!object || depth > 16)
            return;
        if (GMIME_IS_MULTIPART(object)) {
            GMimeMultipart *multipart = GMIME_MULTIPART(object);
            const int n = g_mime_multipart_get_count(multipart);
            for (int i = 0; i < n; ++i)
                walk(g_mime_multipart_get_part(multipart, i), depth + 1);
        } else if (GMIME_IS_MESSAGE_PART(object)) {
            // A forwarded message: its attachments are the sender's files too.
            if (GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
                walk(g_mime_message_get_mime_part(inner), depth + 1);
        } else if (GMIME_IS_PART(object)) {
            part(GMIME_PART(object));
        }
    }

private:
    void part(GMimePart *p)
    {
        const char *name = g_mime_part_get_filename(p);
        if (!name || !*name)
            return; // the message's own text
        // Directories in the name are cut off: "a/b.xlsx" becomes "b.xlsx".
        const QString fileName = QFileInfo(QString::fromUtf8(name)).fileName();
        if (!isImportableName(fileName)) {
            m_out.skipped.append(fileName);
            return;
        }
        GMimeDataWrapper *content = g_mime_part_get_content(p);
        if (!content)
            return;
        Ref<GMimeStream> stream(g_mime_stream_mem_new());
        g_mime_data_wrapper_write_to_stream(content, stream.p);
        // The array belongs to the stream, so its bytes are copied into the QByteArray before the
        // Ref lets the stream go.
        GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.p));
        m_out.attachments.push_back(
            {fileName,
             QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len))});
    }

    TMailMessage &m_out;
};

} // namespace

bool isImportableName(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    return suffix == u"xlsx" || suffix == u"xls" || suffix == u"csv" || suffix == u"txt";
}

Result<TMailMessage> readEml(const QByteArray &bytes)
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
    const QString notMail = QStringLiteral("文件不是电子邮件（.eml）");
    // A NUL byte marks binary data, turned away before the parser sees it.
    if (bytes.isEmpty() || bytes.contains('\0'))
        return Result<TMailMessage>::failure(notMail);

    GMimeParserOptions *options = g_mime_parser_options_new();
    // The order matters: UTF-8 is tried first, since GB18030 also accepts many UTF-8 sequences and
    // would give other characters. The list must end in a null.
    const char *charsets[] = {"UTF-8", "GB18030", nullptr};
    g_mime_parser_options_set_fallback_charsets(options, charsets);
    Ref<GMimeStream> stream(
        g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
    Ref<GMimeMessage> message(g_mime_parser_construct_message(parser.p, options));
    g_mime_parser_options_free(options);
    if (!message.p)
        return Result<TMailMessage>::failure(notMail);
    // A message has at least a sender, a date or an id; text without headers is none.
    GMimeObject *object = GMIME_OBJECT(message.p);
    if (!g_mime_object_get_header(object, "From") && !g_mime_object_get_header(object, "Date")
        && !g_mime_object_get_header(object, "Message-ID"))
        return Result<TMailMessage>::failure(notMail);

    TMailMessage out;
    out.mailId = mailIdOf(message.p);
    Walker(out).walk(g_mime_message_get_mime_part(message.p), 0);
    return out;
}
