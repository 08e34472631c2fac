/*
 * Gets file names from Qt's dialog or, when one is set, from a hook that stands in for it. Both
 * ways of asking convert the filter and work out the start folder first, then ask, then store the
 * result. The stored names change only on a confirmed choice, so a cancel keeps the earlier
 * selection. The stored single name also decides the folder of the next run.
 */
#include "open_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QStringList>

TOpenDialog::TOpenDialog(QObject *owner) : QObject(owner) {}

QString TOpenDialog::ToQtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList entries;
    // Parts are taken in pairs, so a description with no patterns after it is dropped: "A|*.a;
    // *.b|B" gives "A (*.a *.b)". An empty filter gives an empty text.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString &raw : parts[i + 1].split(QLatin1Char(';'))) {
            const QString pattern = raw.trimmed();
            if (pattern.isEmpty())
                continue;
            patterns.append(pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
        }
        entries.append(parts[i].trimmed() + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) +
                       QLatin1Char(')'));
    }
    return entries.join(QLatin1String(";;"));
}

bool TOpenDialog::Execute(QWidget *parent)
{
    // Start where the last file came from; the first time, in InitialDir.
    const QString startFolder =
        FFileName.isEmpty() ? FInitialDir : QFileInfo(FFileName).absolutePath();
    const QString qtFilter = ToQtFilter(FFilter);
    QString chosen;
    bool confirmed = false;
    QStringList several;
    if (OnExecute) {
        confirmed = OnExecute(qtFilter, startFolder, chosen);
        // The hook names one file; wrapping it keeps FileNames in step with FileName.
        several = {chosen};
    } else {
        // Several files may be chosen; they play one after the other.
        several = QFileDialog::getOpenFileNames(parent, QString(), startFolder, qtFilter);
        // A cancelled dialog returns an empty list, for which value(0) gives an empty text where
        // first() would be invalid.
        chosen = several.value(0);
        confirmed = !chosen.isEmpty();
    }
    if (confirmed) {
        FFileName = chosen;
        FFileNames = several;
    }
    return confirmed;
}

bool TOpenDialog::ExecuteMany(QWidget *parent)
{
    const QString startFolder =
        FFileName.isEmpty() ? FInitialDir : QFileInfo(FFileName).absolutePath();
    const QString qtFilter = ToQtFilter(FFilter);
    QStringList chosen;
    bool confirmed = false;
    if (OnExecuteMany) {
        confirmed = OnExecuteMany(qtFilter, startFolder, chosen);
    } else {
        chosen = QFileDialog::getOpenFileNames(parent, QString(), startFolder, qtFilter);
        confirmed = !chosen.isEmpty();
    }
    // A hook may confirm without naming a file; that counts as a cancel and keeps first() off an
    // empty list.
    if (confirmed && !chosen.isEmpty()) {
        FFileNames = chosen;
        FFileName = chosen.first();
    }
    return confirmed && !chosen.isEmpty();
}
