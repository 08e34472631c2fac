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
    // Files (absolute paths) become the play queue and the first one plays; with none,
    // the window comes to the front.
    void Open(const QStringList &files);

private:
    TDesktopService *FService;
};

#endif
