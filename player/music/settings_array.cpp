/*
 * Gathers the numbered child groups under an array's name, drops numbers below 1 or above a
 * readable stored size, and returns the rest as sorted zero-based indices.
 */
#include "settings_array.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>

QList<int> StoredArrayIndices(QSettings &store, const QString &array, int maxCount)
{
    bool sized = false;
    const int declared = store.value(array + QStringLiteral("/size")).toInt(&sized);
    store.beginGroup(array);
    const QStringList groups = store.childGroups();
    store.endGroup();
    QList<int> indices;
    indices.reserve(std::min<qsizetype>(groups.size(), std::max(maxCount, 0)));
    for (const QString &group : groups) {
        bool ok = false;
        const int number = group.toInt(&ok); // QSettings counts an array's entries from 1
        if (!ok || number < 1 || (sized && number > declared))
            continue;
        indices.append(number - 1);
    }
    // Names need not arrive in numeric order ("10" precedes "2" as text), so cutting before
    // sorting could drop low entries.
    std::sort(indices.begin(), indices.end());
    if (indices.size() > maxCount)
        indices.resize(std::max(maxCount, 0));
    return indices;
}
