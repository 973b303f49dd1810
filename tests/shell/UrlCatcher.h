#pragma once
// Takes the addresses given to the desktop's URL opener (QDesktopServices::setUrlHandler).

#include <QObject>
#include <QUrl>

class CUrlCatcher : public QObject {
    Q_OBJECT
public:
    QUrl opened;
public slots:
    void Open(const QUrl& url) { opened = url; }
};
