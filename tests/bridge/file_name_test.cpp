#include "bridge/file_name.h"

#include <QFile>

#include <gtest/gtest.h>

#include <string>

namespace pixvane {
namespace {

// Names as they come from the command line: UTF-8, GBK from an old archive,
// and bytes that are nothing at all.
TEST(FileName, EveryByteOfANameComesBackAndUtf8ReadsAsQtReadsIt) {
    const std::string names[] = {
        "/tmp/截图.png",
        "/tmp/\xbd\xd8\xcd\xbc.png",           // 截图 in GBK
        "/tmp/\xc4\xe3\xba\xc3/\xd2\xbb.bmp",  // a GBK folder and file
        "/tmp/\x80\xff\xfe",                   // no encoding at all
        "/tmp/\xed\xa0\x80",                   // a surrogate written as UTF-8: not valid
        "/tmp/\xc0\xaf",                       // an overlong "/"
        "/tmp/\xf4\x90\x80\x80",               // past U+10FFFF
        "/tmp/\xe6\x88",                       // a character cut short
        "/tmp/😀\xb0.png",                      // four bytes, then a stray one
        "",
    };
    for (const std::string& bytes : names) {
        const QString name = fileNameFromBytes(bytes);
        EXPECT_EQ(bytesOfFileName(name).toStdString(), bytes) << name.toStdString();
        if (QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toUtf8().toStdString() ==
            bytes) {
            EXPECT_EQ(name, QFile::decodeName(QByteArray::fromStdString(bytes)))
                << "valid UTF-8 as Qt has it";
        }
    }
}

TEST(FileName, NamesMadeInTheProgramAreWrittenAsUtf8) {
    // A lone surrogate the program did not make from a byte is no byte.
    for (const QString& name : {QStringLiteral("截屏文件/2026-12-14 10.00.00.jpg"), QString(QChar(0xDC41)),
                                QString(QChar(0xD800)), QStringLiteral("a") + QChar(0xDBFF)}) {
        EXPECT_EQ(bytesOfFileName(name), name.toUtf8()) << name.toStdString();
    }
}

}  // namespace
}  // namespace pixvane
