/*
 * Answers the desktop's questions about the player with fixed values and passes its raise and quit
 * requests straight on to TMediaControl.
 */
#include "mpris_root_adaptor.h"

#include "desktop_service.h"

TMprisRootAdaptor::TMprisRootAdaptor(TDesktopService *service)
    : QDBusAbstractAdaptor(service), FService(service)
{
}

QString TMprisRootAdaptor::Identity() const
{
    return QStringLiteral("Orvane Player");
}

QString TMprisRootAdaptor::DesktopEntry() const
{
    // The name of the installed launcher, orvaneplayer.desktop, without its ending.
    return QStringLiteral("orvaneplayer");
}

QStringList TMprisRootAdaptor::SupportedUriSchemes() const
{
    // Agrees with TMprisPlayerAdaptor::OpenUri, which ignores URLs that are not local files;
    // another scheme would have to be handled there too.
    return {QStringLiteral("file")};
}

QStringList TMprisRootAdaptor::SupportedMimeTypes() const
{
    return {QStringLiteral("audio/mpeg"), QStringLiteral("audio/x-mp2"),
            QStringLiteral("audio/x-mp3")};
}

void TMprisRootAdaptor::Raise()
{
    FService->Control().Raise();
}

void TMprisRootAdaptor::Quit()
{
    FService->Control().Quit();
}
