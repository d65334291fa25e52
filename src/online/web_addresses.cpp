/*
 * Puts the addresses and maker texts together afresh on each call from macros fixed at build time.
 */
#include "online/web_addresses.h"

#include "online/maker.h"

namespace karvelo {
namespace {

// The path brings its own leading slash, as nothing is put between host and path; an empty one
// leaves the bare host.
QString addressWithPath(const char* path) {
    return QStringLiteral("http://") + makerHost() + QString::fromLatin1(path);
}

}  // namespace

QString makerHost() { return QString::fromUtf8(KARVELO_MAKER_HOST); }

QString newsPageAddress() { return addressWithPath("/download/news.html"); }
QString newsPictureAddress() { return addressWithPath("/download/news.jpg"); }
QString usagePageAddress() { return addressWithPath("/download/"); }
QString updatePageAddress() { return addressWithPath("/download"); }
QString homePageAddress() { return addressWithPath(""); }

QString aboutText() {
    // The macros must hold UTF-8 bytes, or the text comes out garbled.
    return QString::fromUtf8(KARVELO_ABOUT_LINE1) + QStringLiteral("\r\n") + QString::fromUtf8(KARVELO_ABOUT_LINE2) +
           QStringLiteral("\r\n") + makerHost();
}

QString makerLine() { return QString::fromUtf8(KARVELO_MAKER_LINE) + QStringLiteral("   ") + makerHost(); }

// Does not use makerHost(), so a changed host leaves this line alone.
QString bugReportLine() {
    return QStringLiteral("BUG提交请发邮件到") + QString::fromUtf8(KARVELO_MAKER_EMAIL) + QStringLiteral("        ");
}

}  // namespace karvelo
