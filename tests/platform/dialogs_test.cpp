// The real file dialogs: they speak Chinese and never read what they list.
#include "platform/dialogs.h"

#include "support/modal_window.h"
#include "support/qt_printers.h"
#include "texts/chinese_texts.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace pixvane {
namespace {

bool writeFile(const QString& path, const QByteArray& bytes = "some bytes") {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Shows the configured dialog on `folder` and asks its model for every
// row's icon and type, as painting the list does.
void browse(QFileDialog& dialog, const QString& folder) {
    configureFileDialog(dialog);
    dialog.setDirectory(folder);
    dialog.show();
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QModelIndex root = model->index(folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(root) > 0; }, 10000));
    for (int row = 0; row < model->rowCount(root); ++row) {
        for (int column = 0; column < model->columnCount(root); ++column) {
            const QModelIndex index = model->index(row, column, root);
            model->data(index, Qt::DecorationRole);
            model->data(index, Qt::DisplayRole);
        }
    }
    dialog.grab();
    // Icons are looked up on the model's own thread too; let it finish.
    QTest::qWait(500);
    QApplication::processEvents();
}

TEST(FileDialogs, BrowsingNeverOpensTheFilesItLists) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Names without a known extension: the type would come from their contents.
    for (const char* name : {"notes", "mystery", "report.unknownext"}) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 just some bytes\n");
    }
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(dir.path()).constData(), IN_OPEN), 0);

    QFileDialog dialog(nullptr, QStringLiteral("看看"), dir.path());
    browse(dialog, dir.path());

    std::set<std::string> opened;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if ((event->mask & IN_ISDIR) == 0 && event->len > 0) {
                opened.insert(event->name);
            }
            at += sizeof(inotify_event) + event->len;
        }
    }
    close(watch);
    EXPECT_TRUE(opened.empty()) << "opened " << *opened.begin();
}

TEST(FileDialogs, BrowsingProcReturns) {
    // /proc holds files whose reading blocks (kmsg) or never ends. A stuck
    // browse ends the test binary with a message instead of hanging ctest.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (!finished.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
            std::fprintf(stderr, "browsing /proc did not return\n");
            std::_Exit(3);
        }
    });
    {
        QFileDialog dialog(nullptr, QStringLiteral("看看"), QStringLiteral("/proc"));
        browse(dialog, QStringLiteral("/proc"));
        browse(dialog, QStringLiteral("/proc/self"));
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    SUCCEED();
}

// Shows `request` in QtDialogs' real dialog, runs `whileOpen` on it once it
// is up and then accepts it with the name typed in `typed` (or cancels it
// when that is empty). Returns what QtDialogs returned.
std::optional<FileChoice> runRealDialog(bool save, const FileDialogRequest& request,
                                        const std::function<void(QFileDialog&)>& whileOpen,
                                        const QString& typed = QString()) {
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        poll.stop();
        whileOpen(*dialog);
        if (typed.isEmpty()) {
            dialog->reject();
            return;
        }
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(typed);
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        QPushButton* confirm = buttons->button(save ? QDialogButtonBox::Save : QDialogButtonBox::Open);
        ASSERT_NE(confirm, nullptr);
        ASSERT_TRUE(confirm->isEnabled());
        confirm->click();
    });
    poll.start();
    QtDialogs dialogs;
    return save ? dialogs.saveFile(nullptr, request) : dialogs.openFile(nullptr, request);
}

QStringList typeEntries(QFileDialog& dialog) {
    QStringList entries;
    if (auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        for (int i = 0; i < types->count(); ++i) entries << types->itemText(i);
    }
    return entries;
}

TEST(FileDialogs, TheTypeListShowsEachLabelAsWrittenAndKnowsWhichOneWasChosen) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    FileDialogRequest request;
    request.folder = dir.path();
    // A label that spells its patterns its own way, one that ends with them,
    // and one whose text names another extension than its pattern.
    request.filters = {{QStringLiteral("图象文件(*.bmp,*.jpg,*.gif)"), QStringLiteral("*.bmp;*.jpg;*.gif")},
                       {QStringLiteral("BMP文件(*.bmp)"), QStringLiteral("*.bmp")},
                       {QStringLiteral("PICS文件(*.pcis)"), QStringLiteral("*.pics")}};
    const QStringList labels{QStringLiteral("图象文件(*.bmp,*.jpg,*.gif)"), QStringLiteral("BMP文件(*.bmp)"),
                             QStringLiteral("PICS文件(*.pcis)")};
    for (int chosen = 0; chosen < 3; ++chosen) {
        for (const bool save : {false, true}) {
            SCOPED_TRACE(testing::Message() << "entry " << chosen << (save ? ", save" : ", open"));
            // Open takes an existing file, save a new one (an existing one
            // would bring up the question whether to replace it).
            // A name the chosen entry lists: the dialog opens only what it shows.
            const char* extensions[] = {"gif", "bmp", "pics"};
            const QString name = QStringLiteral("%1%2.%3")
                                     .arg(save ? "new" : "old")
                                     .arg(chosen)
                                     .arg(QLatin1String(extensions[chosen]));
            if (!save) {
                ASSERT_TRUE(writeFile(dir.filePath(name)));
            }
            request.selectedFilter = chosen;
            QStringList shown;
            QString current;
            const std::optional<FileChoice> choice = runRealDialog(
                save, request,
                [&](QFileDialog& dialog) {
                    shown = typeEntries(dialog);
                    current = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))->currentText();
                },
                name);
            EXPECT_EQ(shown, labels);
            EXPECT_EQ(current, labels.at(chosen));
            ASSERT_TRUE(choice.has_value());
            EXPECT_EQ(choice->path, dir.filePath(name));
            EXPECT_EQ(choice->filterIndex, chosen);
        }
    }
}

TEST(FileDialogs, AnOpenDialogOffersTheDefaultNameOnlyWhenSuchAFileExists) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("shot.bmp"))));
    struct Case {
        bool save;
        QString defaultName;
        QString offered;  // in the name field when the dialog opens
    };
    const Case cases[] = {
        // The program's designed open dialog offers "未命名", which names no
        // file: an open dialog showing it could only refuse it.
        {false, QStringLiteral("未命名"), QString()},
        {false, QStringLiteral("shot.bmp"), QStringLiteral("shot.bmp")},
        {true, QStringLiteral("未命名"), QStringLiteral("未命名")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.defaultName.toStdString() << (c.save ? ", save" : ", open"));
        FileDialogRequest request;
        request.folder = dir.path();
        request.defaultName = c.defaultName;
        request.filters = {{QStringLiteral("BMP文件(*.bmp)"), QStringLiteral("*.bmp")}};
        QString offered = QStringLiteral("(not shown)");
        runRealDialog(c.save, request, [&](QFileDialog& dialog) {
            offered = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        });
        EXPECT_EQ(offered, c.offered);
    }
}

TEST(FileDialogs, DatesAndSizesAreWrittenTheChineseWay) {
    if (QLocale::system().language() == QLocale::Chinese) {
        GTEST_SKIP() << "the system's locale is Chinese already: nothing to tell apart";
    }
    ASSERT_TRUE(installChineseTexts(*QCoreApplication::instance()));
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    EXPECT_EQ(QLocale(), chinese) << "the program's widgets speak Chinese";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("shot.bmp"));
    ASSERT_TRUE(writeFile(path, QByteArray(3000, 'x')));
    const QDateTime modified(QDate(2024, 3, 5), QTime(14, 7));
    const timeval times[2] = {{modified.toSecsSinceEpoch(), 0}, {modified.toSecsSinceEpoch(), 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);

    QFileDialog dialog(nullptr, QStringLiteral("看看"), dir.path());
    browse(dialog, dir.path());
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(details, nullptr);
    const QAbstractItemModel* shown = details->model();
    const QModelIndex root = details->rootIndex();
    ASSERT_EQ(shown->rowCount(root), 1);
    EXPECT_EQ(shown->index(0, 0, root).data().toString(), QStringLiteral("shot.bmp"));
    EXPECT_EQ(shown->index(0, 1, root).data().toString(), chinese.formattedDataSize(3000));
    EXPECT_EQ(shown->index(0, 3, root).data().toString(), chinese.toString(modified, QLocale::ShortFormat));
    EXPECT_EQ(shown->index(0, 3, root).data().toString(), QStringLiteral("2024/3/5 14:07"));
}

// A failure is told with the error icon, a message with the information
// icon, a question with the question icon; each with the program's name as
// the title when none is given.
TEST(MessageBoxes, EachKindShowsItsOwnIcon) {
    QtDialogs dialogs;
    QWidget owner;
    struct Case {
        const char* what;
        std::function<void()> show;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {"error", [&] { dialogs.error(&owner, QString(), QStringLiteral("图片保存失败")); },
         QMessageBox::Critical},
        {"information",
         [&] { dialogs.information(&owner, QString(), QStringLiteral("没找到需要保存的图片！")); },
         QMessageBox::Information},
        {"question", [&] { dialogs.question(&owner, QStringLiteral("标题"), QStringLiteral("要放弃吗？")); },
         QMessageBox::Question},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<QMessageBox::Icon> shown;
        QString title;
        whenModalOpens<QMessageBox>(&owner, [&](QMessageBox& box) {
            shown = box.icon();
            title = box.windowTitle();
        });
        c.show();
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(*shown, c.icon);
        EXPECT_FALSE(title.isEmpty());
    }
}

TEST(ChineseTexts, QtsOwnButtonsAndDialogsSpeakChinese) {
    ASSERT_TRUE(installChineseTexts(*QCoreApplication::instance()))
        << "qt6-translations-l10n is not installed";
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("文件名称(&N)："));
}

}  // namespace
}  // namespace pixvane
