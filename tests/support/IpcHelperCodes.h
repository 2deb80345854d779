#pragma once

// What the test helper program (tests/common/helper) and the tests that start it agree on: the
// application message codes its protocol roles understand, and the percent-encoding of texts on
// its command lines and output lines, so that line breaks survive the trip.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstdint>

namespace nwtest {

constexpr uint32_t CSPH_Echo = 0x0A00; // answered by CSPH_EchoReply, same LParam and text
constexpr uint32_t CSPH_EchoReply = 0x0A01;
constexpr uint32_t CSPH_Crash = 0x0B00; // the server dies at once
constexpr uint32_t CSPH_Where = 0x0C00; // answered by CSPH_WhereReply with its working folder
constexpr uint32_t CSPH_WhereReply = 0x0C01;
constexpr uint32_t CSPH_Quit = 0x0D00;   // the server ends
constexpr uint32_t CSPH_Stress = 0x0E00; // posted by stressing clients, LParam = sequence number

inline QString HelperEncode(const QString& Text) {
  return QString::fromLatin1(QUrl::toPercentEncoding(Text));
}

inline QString HelperDecode(const QString& Text) {
  return QUrl::fromPercentEncoding(Text.toUtf8());
}

} // namespace nwtest
