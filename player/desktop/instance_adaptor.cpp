/*
 * Receives the files of a second start and passes them to TMediaControl from the event loop.
 */
#include "instance_adaptor.h"

#include "desktop_service.h"

#include <QTimer>

TInstanceAdaptor::TInstanceAdaptor(TDesktopService *service)
    : QDBusAbstractAdaptor(service), FService(service)
{
}

void TInstanceAdaptor::Open(const QStringList &files)
{
    // With FService as context, the pending call is dropped if the service is destroyed first.
    QTimer::singleShot(0, FService, [service = FService, files] {
        if (files.isEmpty())
            service->Control().Raise();
        else
            service->Control().OpenFiles(files);
    });
}
