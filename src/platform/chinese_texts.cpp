/*
 * Loads Qt's Chinese translation of its standard widgets from the system's translations folder.
 * Only when that load succeeds does it install the translation and make Chinese the default
 * locale.
 */
#include "platform/chinese_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace pixvane {

bool installChineseTexts(QCoreApplication& application) {
    // Owned by the application: translators must outlive every widget.
    auto* translator = new QTranslator(&application);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // On a failed load nothing is installed and the default locale stays as it was.
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    QLocale::setDefault(chinese);
    return true;
}

}  // namespace pixvane
