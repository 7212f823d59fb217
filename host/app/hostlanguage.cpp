/*
 * Switches Qt's standard texts to Chinese and points the Chinese font names at installed Song
 * faces, in two steps that do not depend on each other. When a resource is missing, each step
 * tells its caller and leaves Qt's defaults in place.
 */
#include "hostlanguage.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace HostLanguage {

// The translator is a child of `app`, because installTranslator() takes no ownership and the
// object must outlive every text lookup.
Result<void> installQtTranslation(QCoreApplication &app)
{
    // Qt's base module carries the texts of the standard buttons and dialogs.
    auto translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), folder)) {
        delete translator;
        return Result<void>::failure(
            QStringLiteral("Qt's Chinese translation (qtbase_zh_CN.qm) is not in %1.").arg(folder));
    }
    if (!QCoreApplication::installTranslator(translator))
        return Result<void>::failure(
            QStringLiteral("Qt's Chinese translation cannot be installed."));
    return success();
}

QStringList songFaces()
{
    // Song (Ming) faces of Debian's packages, the simplified-Chinese cut first.
    static const char *const candidates[] = {
        "AR PL UMing CN",   "AR PL UMing TW",    "AR PL UMing HK",
        "AR PL SungtiL GB", "Noto Serif CJK SC", "Source Han Serif SC",
    };
    const QStringList installed = QFontDatabase::families();
    QStringList faces;
    for (const char *candidate : candidates) {
        const QString face = QString::fromUtf8(candidate);
        // Keeps the candidates' order, not the system's, so the preferred face stays first.
        if (installed.contains(face, Qt::CaseInsensitive))
            faces << face;
    }
    return faces;
}

bool installSongFontSubstitutes()
{
    const QStringList faces = songFaces();
    if (faces.isEmpty())
        return false;
    // Qt tries substitutes in list order and only when the requested family is missing, so a real
    // SimSun still wins.
    for (const QString &name : {QStringLiteral("宋体"), QStringLiteral("SimSun"),
                                QStringLiteral("NSimSun"), QStringLiteral("新宋体")})
        QFont::insertSubstitutions(name, faces);
    return true;
}

} // namespace HostLanguage
