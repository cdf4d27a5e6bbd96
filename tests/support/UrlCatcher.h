#pragma once
// Stands for the desktop's browser in tests: while it lives, every http and
// https address handed to QDesktopServices::openUrl is noted here instead.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace korvel::test {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher()
    {
        for (const char* scheme : { "http", "https" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~UrlCatcher() override
    {
        for (const char* scheme : { "http", "https" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace korvel::test
