// The entries of a QSettings array as they really stand in the file.
//
// QSettings' beginReadArray() trusts the array's "size" key: a settings file that says
// "Entries\size=2147483647" over one entry would have its reader ask for two thousand
// million entries that are not there, for minutes. The indices are taken instead from
// the groups the file holds ("Entries\1\...", "Entries\2\..."), at most the size key's
// count when it has one, and never more than a cap the caller names.
#ifndef ORVANE_SETTINGS_ARRAY_H
#define ORVANE_SETTINGS_ARRAY_H

#include <QList>
#include <QString>

class QSettings;

// The indices (from 0, as setArrayIndex takes them) of the entries of Array in the
// settings' current group, in order: at most MaxCount of them.
QList<int> StoredArrayIndices(QSettings &store, const QString &array, int maxCount);

#endif
