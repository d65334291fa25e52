// The maker's web addresses and the texts that name the maker. Every address
// is "http://", the host fixed at build time, and a path; nothing else in the
// program spells out the host.
#pragma once

#include <QString>

namespace karvelo {

// The bare host name: no scheme, no path, no trailing slash.
QString makerHost();

// Opened in the browser by a press on the news banner.
QString newsPageAddress();
// Fetched once at start-up for the banner.
QString newsPictureAddress();
// Visited in the background at start-up; the maker's server counts the visit.
// Note the trailing slash, which the update page has not.
QString usagePageAddress();
// Opened by "检查更新".
QString updatePageAddress();
// Opened by the help window's button; ends with the host itself.
QString homePageAddress();

// The About box: two maker lines and the bare host, joined by CR LF.
QString aboutText();
// The help window's maker line: the maker, three spaces, the bare host.
QString makerLine();
// The help window's bug-report line, eight spaces at its end included.
QString bugReportLine();

}  // namespace karvelo
