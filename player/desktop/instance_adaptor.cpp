#include "instance_adaptor.h"

#include "desktop_service.h"

TInstanceAdaptor::TInstanceAdaptor(TDesktopService *service)
    : QDBusAbstractAdaptor(service), FService(service)
{
}

void TInstanceAdaptor::Open(const QStringList &files)
{
    if (files.isEmpty())
        FService->Control().Raise();
    else
        FService->Control().OpenFiles(files);
}
