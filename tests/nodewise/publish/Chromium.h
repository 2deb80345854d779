#pragma once

// Headless Chromium driven through its DevTools protocol over a pipe (file descriptors 3 and 4
// of the browser), so that a test reads a page's state while it runs. Every call has a bounded
// wait; the browser is closed (and killed if need be) when the object goes.

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class TChromium {
public:
  TChromium() = default;
  ~TChromium();
  TChromium(const TChromium&) = delete;
  TChromium& operator=(const TChromium&) = delete;

  // False, with Error, when the browser cannot be started.
  bool Start(QString& Error);
  // Opens Url in a new page; the session to talk to it, empty on failure.
  QString Open(const QString& Url);
  // The value of a JavaScript expression in the page (by value); undefined on failure.
  QJsonValue Evaluate(const QString& Session, const QString& Expression);
  // A PNG of what the page shows.
  QByteArray Screenshot(const QString& Session);

private:
  QJsonObject Call(const QString& Method, const QJsonObject& Params, const QString& Session = {},
                   int TimeoutMs = 20000);

  QProcess FProcess;
  QTemporaryDir FProfile;
  int FWrite = -1;
  int FRead = -1;
  QByteArray FBuffer;
  int FNextId = 1;
};
