// TInstanceAdaptor: the player's own D-Bus interface org.orvane.Player, through which a
// second start of the program hands its files to the player that already runs (see
// TDesktopService::HandOver) and then ends.
#ifndef ORVANE_INSTANCE_ADAPTOR_H
#define ORVANE_INSTANCE_ADAPTOR_H

#include <QDBusAbstractAdaptor>
#include <QStringList>

class TDesktopService;

class TInstanceAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.orvane.Player")

public:
    explicit TInstanceAdaptor(TDesktopService *service);

public slots:
    // Files (absolute paths, or URLs as given) become the play queue and the first one
    // plays; with none, the window comes to the front. The call is answered at once and
    // the files are opened afterwards: whatever opening them meets (an error to show, a
    // slow file) never holds back the answer the other start waits for.
    void Open(const QStringList &files);

private:
    TDesktopService *FService;
};

#endif
