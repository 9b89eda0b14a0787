#include "texts/chinese_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace pixvane {

bool installChineseTexts(QCoreApplication& application) {
    // Dates, numbers and sizes in every widget the Chinese way, whatever the
    // system's locale (C.UTF-8 would mix English dates into Chinese
    // dialogs), and also when Qt's translations are missing.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    // Owned by the application: translators must outlive every widget.
    auto* translator = new QTranslator(&application);
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

}  // namespace pixvane
